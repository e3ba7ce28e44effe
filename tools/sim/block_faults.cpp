/*
 * Decides from a request's start register whether to simulate silence or a refusal; silence wins
 * when a block is in both lists.
 */
#include "block_faults.h"

std::optional<QByteArray> BlockFaults::answer(const QByteArray &request) const {
    if (request.size() < 4) return std::nullopt;
    const quint16 start = quint16(quint8(request[2]) << 8 | quint8(request[3]));
    if (silent.contains(start)) return QByteArray();
    if (!refused.contains(start)) return std::nullopt;
    QByteArray out = request.left(1);
    // An exception answer carries the function code with its top bit set: 0x03 becomes 0x83.
    out.append(char(quint8(request[1]) | 0x80));
    out.append(char(0x02));
    return out;
}

// Base 0 takes 0x20 as 32 and 010 as octal 8. Numbers ahead of a bad part are already in out when
// this returns false.
bool BlockFaults::parseList(const QString &text, QList<quint16> *out) {
    for (const QString &part : text.split(u',', Qt::SkipEmptyParts)) {
        bool good = false;
        const uint v = part.trimmed().toUInt(&good, 0);
        if (!good || v > 0xFFFF) return false;
        out->append(quint16(v));
    }
    return true;
}
