#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The simulator's end of a serial line: the master side of a pseudo-terminal. The tool opens
// the slave path as its serial port. The simulator holds the slave open too, so the line
// survives while the tool closes and reopens it.
class PtyLine : public QObject {
    Q_OBJECT
public:
    explicit PtyLine(QObject *parent = nullptr);
    ~PtyLine() override;

    // Makes the pseudo-terminal and, with a link path, a symbolic link to its slave.
    bool open(const QString &linkPath, QString *error);
    QString slavePath() const { return m_slavePath; }
    // The path to tell users: the link when there is one.
    QString path() const { return m_link.isEmpty() ? m_slavePath : m_link; }

    // Best effort, like a line driver: what nobody reads while the buffer is full is lost.
    void write(const QByteArray &bytes);
    // Drops what the simulator wrote and nobody has read yet.
    void dropUnread();
    void removeLink();

Q_SIGNALS:
    void received(const QByteArray &bytes);

private:
    void readAvailable();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_link;
    QSocketNotifier *m_notifier = nullptr;
};
