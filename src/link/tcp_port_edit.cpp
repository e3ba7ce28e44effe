#include "link/tcp_port_edit.h"

#include "base/resource_strings.h"

bool tcpPortKeyAccepted(int charCode) {
    switch (charCode) {
    case 8:
    case 13:
    case 22:
    case 24: return true;
    default: return charCode >= '0' && charCode <= '9';
    }
}

TTcpPortChange tcpPortFromText(const QString &text) {
    TTcpPortChange change;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok) {
        // Also while the operator retypes the port and the edit is empty.
        change.outcome = TTcpPortChange::NotANumber;
        change.error = resStr(QStringLiteral("resNotAnInteger")).arg(text);
        return change;
    }
    // A pasted negative number is no port; it would wrap to a high one.
    if (value < 0 || value > 65535) {
        change.outcome = TTcpPortChange::OutOfRange;
        return change;
    }
    change.outcome = TTcpPortChange::Taken;
    change.port = quint16(value);
    return change;
}
