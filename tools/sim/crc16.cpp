/*
 * Computes the two CRC-16 variants bit by bit, without tables, and appends or checks the Modbus
 * trailer.
 */
#include "crc16.h"

// The ASCII digits "123456789" give 0x4B37, which withModbusCrc() appends as 37 4B.
quint16 modbusCrc(const char *data, qsizetype size) {
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint8(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray withModbusCrc(const QByteArray &bytes) {
    const quint16 crc = modbusCrc(bytes);
    QByteArray out = bytes;
    out.append(char(crc & 0xFF));
    out.append(char(crc >> 8));
    return out;
}

bool hasValidModbusCrc(const char *data, qsizetype size) {
    // The CRC of no bytes is 0xFFFF, so without this test a bare FF FF would pass.
    if (size < 3) return false;
    const quint16 crc = modbusCrc(data, size - 2);
    return quint8(data[size - 2]) == (crc & 0xFF) && quint8(data[size - 1]) == (crc >> 8);
}

// The same nine digits give 0x31C3 here.
quint16 xmodemCrc(const char *data, qsizetype size) {
    quint16 crc = 0;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= quint16(quint8(data[i]) << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}
