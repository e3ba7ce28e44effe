#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The host's IPv4 addresses to bind, dotted: those of the interfaces that are up,
// loopback left out, in interface order.
QStringList GetLocalIPList();

// The process that holds a UDP socket on `port` (any local address, IPv4 or
// dual-stack IPv6): its PID, 0 when no socket has that port or its holder is not
// visible to us, -1 when the endpoint table cannot be read.
int GetUdpPortOwnerPid(quint16 port);

// Full path of a process's executable; empty when it cannot be read.
QString GetProcessPath(int pid);
