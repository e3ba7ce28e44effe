#pragma once
#include <QHostAddress>
#include <QList>
#include <QString>

// Ports for the simulator's listeners on a machine where others may already
// listen: a booted desktop often runs its own broker on the MQTT port.
namespace ListenPorts {

// True when a listener could take `port` on every one of `addresses` now.
bool IsFree(const QList<QHostAddress> &addresses, quint16 port);

// A port free on every one of `addresses` and not in `taken`; 0 when none
// was found.
quint16 AnyFree(const QList<QHostAddress> &addresses, const QList<quint16> &taken = {});

// Who listens on TCP `port` (any address): "mosquitto (pid 812)", "a process
// of another user" when the kernel does not tell us, empty when nobody does.
// `procRoot` is for tests.
QString Holder(quint16 port, const QString &procRoot = QStringLiteral("/proc"));

}  // namespace ListenPorts
