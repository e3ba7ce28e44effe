#pragma once
#include <QByteArray>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

// Whole lines from standard input, as they come. End of input just ends the reading.
class StdinReader : public QObject {
    Q_OBJECT
public:
    explicit StdinReader(QObject *parent = nullptr);

Q_SIGNALS:
    void lines(const QStringList &lines);

private:
    void readAvailable();

    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_partial;
};
