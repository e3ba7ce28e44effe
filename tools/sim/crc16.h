#pragma once
#include <QByteArray>
#include <QtGlobal>

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF. Sent low byte first.
quint16 modbusCrc(const char *data, qsizetype size);
inline quint16 modbusCrc(const QByteArray &bytes) { return modbusCrc(bytes.constData(), bytes.size()); }

// The bytes followed by their Modbus CRC trailer.
QByteArray withModbusCrc(const QByteArray &bytes);

// True when the last two bytes are the Modbus CRC of the ones before them.
bool hasValidModbusCrc(const char *data, qsizetype size);

// CRC-16/XMODEM: polynomial 0x1021, initial 0, most significant bit first. Sent high byte first.
quint16 xmodemCrc(const char *data, qsizetype size);
