#pragma once
#include <QByteArray>
#include <QString>

#include "link/modbus_frame.h"

// "01 03 00 00 00 01" with its CRC appended.
inline QByteArray withCrc(const char *hex) { return appendCrc(QByteArray::fromHex(QByteArray(hex).replace(' ', ""))); }
// The same with the CRC's high byte flipped.
inline QByteArray withBadCrc(const char *hex) {
    QByteArray f = withCrc(hex);
    f[f.size() - 1] = char(f[f.size() - 1] ^ 0x5A);
    return f;
}
inline QString hexOf(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ').toUpper()); }
