#pragma once
#include <QtGlobal>

// A port on 127.0.0.1 that nobody listens on at the moment of asking.
quint16 freeTcpPort();
quint16 freeUdpPort();
