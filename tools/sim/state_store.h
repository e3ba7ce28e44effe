#pragma once
#include <QObject>
#include <QString>
#include <QTimer>

class ControllerBus;

// --state FILE: the controllers' parameters, outputs and clock, kept across runs. The file is
// written whole or not at all, shortly after each change and at exit.
class StateStore : public QObject {
    Q_OBJECT
public:
    StateStore(const QString &path, ControllerBus &bus, QObject *parent = nullptr);

    // A missing file is a fresh start; an unreadable one is reported and left alone.
    bool load(bool keepAddresses, QString *error);
    void save();

private:
    QString m_path;
    ControllerBus &m_bus;
    QTimer m_pending;
};
