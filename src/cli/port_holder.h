#pragma once
#include <QString>
#include <optional>

// Who holds a serial port: the lock file every program on Qt's serial port
// (the window, another zeqio-cli) takes while a port is open.
struct TPortHolder {
    qint64 pid = 0;
    QString program;  // the holder's program name as its lock records it
};

// The live holder of the port's lock; nothing when the port is free or its
// lock is stale (its process is gone).
std::optional<TPortHolder> serialPortHolder(const QString &portName);
