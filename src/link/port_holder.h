#pragma once
#include <QString>
#include <optional>

// Who holds a serial port: any other process with the device open, found
// through /proc (whatever path it opened it by, a link included), or, where
// /proc does not tell, the lock file programs on Qt's serial port take.
struct TPortHolder {
    qint64 pid = 0;
    QString program;  // the holder's program name; "?" only when the system does not say
};

// The live holder of the port; nothing when the port is free. A process that
// holds the far side of a pseudo-terminal (the program that made the line),
// and whatever it started, is the line itself, not a holder; nor is this
// process.
std::optional<TPortHolder> serialPortHolder(const QString &portName);

// Whether a port of this very process has the port open: its lock is ours
// (the system would refuse a second open of it as busy).
bool serialPortLockedHere(const QString &portName);

// The operator's sentence for a port another program holds ("/dev/ttyUSB0 is
// held by zeqio-cli (pid 1234): close it there first."), in the active
// language; empty when the port is free.
QString portHeldText(const QString &portName);
