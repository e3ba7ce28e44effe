#pragma once
#include <QString>

// The "TCPS端口" edit: which keys it takes, and what a changed text does to
// the TCP server port.

// Backspace (8), Enter (13), Ctrl+V (22), Ctrl+X (24) and the digits; every
// other key (Ctrl+C among them) is discarded.
bool tcpPortKeyAccepted(int charCode);

struct TTcpPortChange {
    enum Outcome {
        Taken,       // `port` is the new TCP server port (0 included)
        OutOfRange,  // above 65535 or negative: the port stays, nothing is said
        NotANumber,  // the port stays; `error` is shown to the operator
    };
    Outcome outcome = NotANumber;
    quint16 port = 0;
    QString error;
};

TTcpPortChange tcpPortFromText(const QString &text);
