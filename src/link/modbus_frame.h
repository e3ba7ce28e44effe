#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// The Modbus function codes the tool uses, as they stand in byte 1 of a frame.
enum TFunCode : quint8 {
    FcReadCoils = 1,
    FcReadDiscreteInputs = 2,
    FcReadHoldingRegisters = 3,
    FcWriteSingleCoil = 5,
    FcWriteSingleRegister = 6,
    FcWriteMultipleRegisters = 16,
};
// An exception answer keeps the request's function code with this bit set.
inline constexpr quint8 FcExceptionBit = 0x80;

inline bool isReadFunCode(int funCode) {
    return funCode == FcReadCoils || funCode == FcReadDiscreteInputs || funCode == FcReadHoldingRegisters;
}

// Names the fields of a request header.
struct TrModbusRtuSend {
    qint32 i = 0;
    quint8 DevId = 0;
    quint8 FunCode = 0;
    quint16 StartAddr = 0;
    quint16 Len = 0;
};

// A received frame after its CRC passed, handed from a link to the decoder.
struct TrModbusRtuRcv {
    quint8 DevId = 0;
    quint8 FunCode = 0;   // as received: an exception keeps its high bit
    int Len = 0;          // frame length - 5: the bytes in Value
    quint16 StartAddr = 0;  // not in the frame: the decoder takes it from the request
    QByteArray Value;     // frame bytes 3 .. n-3
    quint8 exceptionCode = 0;  // frame byte 2 of an exception answer
    QString DataTypes;
};

// CRC-16/MODBUS over the first `len` bytes.
quint16 CRCCheck(const quint8 *value, int len);
quint16 CRCCheck(const QByteArray &value, int len);
quint16 CRCCheck(const QByteArray &value);

// The request followed by its CRC, low byte first.
QByteArray appendCrc(const QByteArray &request);
// Whether the `length` bytes at `at` end in the CRC of the bytes before it.
bool crcTrailerGood(const QByteArray &bytes, qsizetype at, int length);

// One received block taken as one whole frame; nothing when it is shorter than
// five bytes or its CRC does not match.
std::optional<TrModbusRtuRcv> parseRtuResponse(const QByteArray &block);

// Two upper-case hex digits and the separator per byte, separator after the last too.
QString BufToHexStr(const QByteArray &bytes, int count, const QString &separator);
QString BufToHexStr(const QByteArray &bytes, const QString &separator = QStringLiteral(" "));
// One 8-bit character per byte, unchanged.
QString BufToAscStr(const QByteArray &bytes, int count);
QString BufToAscStr(const QByteArray &bytes);
// Spaces removed, pairs of hex digits to bytes, an odd last digit ignored;
// nothing when a pair is not hexadecimal.
std::optional<QByteArray> HexStrToBuf(const QString &text);
// S with every occurrence of ch removed.
QString trimchar(const QString &S, const QString &ch);

// Fields read from a request frame (without CRC); nothing when the frame is
// too short to hold them.
// Byte 1.
std::optional<quint8> frameFunCode(const QByteArray &frame);
// A write of one coil (function 5): the output number (coil + 1) and whether it switches on.
struct TCoilSwitch {
    int output = 0;
    bool on = false;
};
std::optional<TCoilSwitch> coilSwitchOfFrame(const QByteArray &frame);
// The first register value of a multiple-register write (bytes 7 and 8).
std::optional<quint16> firstWrittenRegister(const QByteArray &frame);

// Frame builders (without CRC).
QByteArray readFrame(quint8 devId, quint8 funCode, quint16 start, quint16 count);
QByteArray writeCoilFrame(quint8 devId, quint16 coil, bool on);
QByteArray writeRegisterFrame(quint8 devId, quint16 reg, quint16 value);
QByteArray writeRegistersFrame(quint8 devId, quint16 start, const QByteArray &data);  // data: 2 bytes a register
