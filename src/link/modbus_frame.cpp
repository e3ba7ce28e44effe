#include "link/modbus_frame.h"

#include <algorithm>

namespace {

// A count given by a caller never reaches past the bytes it refers to.
int clampCount(int count, qsizetype size) {
    return int(std::clamp<qsizetype>(count, 0, size));
}

void appendWord(QByteArray &frame, quint16 value) {
    frame.append(char(value >> 8));
    frame.append(char(value & 0xFF));
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

}  // namespace

quint16 CRCCheck(const quint8 *value, int len) {
    quint16 crc = 0xFFFF;
    for (int k = 0; k < len; ++k) {
        crc ^= value[k];
        for (int bit = 0; bit < 8; ++bit) {
            if (crc & 1)
                crc = quint16((crc >> 1) ^ 0xA001);
            else
                crc = quint16(crc >> 1);
        }
    }
    return crc;
}

quint16 CRCCheck(const QByteArray &value, int len) {
    return CRCCheck(reinterpret_cast<const quint8 *>(value.constData()), clampCount(len, value.size()));
}

quint16 CRCCheck(const QByteArray &value) {
    return CRCCheck(value, int(value.size()));
}

bool crcTrailerGood(const QByteArray &bytes, qsizetype at, int length) {
    if (length < 3 || at < 0 || at + length > bytes.size()) return false;
    // The CRC trailer goes low byte first.
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData()) + at;
    return CRCCheck(b, length - 2) == quint16(b[length - 2] | b[length - 1] << 8);
}

QByteArray appendCrc(const QByteArray &request) {
    const quint16 crc = CRCCheck(request);
    QByteArray frame = request;
    // The low byte of the CRC goes first on the wire.
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

std::optional<TrModbusRtuRcv> parseRtuResponse(const QByteArray &block) {
    const qsizetype n = block.size();
    if (n < 5) return std::nullopt;
    const auto *b = reinterpret_cast<const quint8 *>(block.constData());
    const quint16 received = quint16(b[n - 2] | (b[n - 1] << 8));
    if (CRCCheck(b, int(n - 2)) != received) return std::nullopt;

    // The block is one whole frame; address, function code and byte count are
    // the decoder's to judge. Offset 2 (the byte count of a read answer) is skipped.
    TrModbusRtuRcv rcv;
    rcv.DevId = b[0];
    rcv.FunCode = b[1];
    rcv.Len = int(n - 5);
    if (rcv.FunCode & FcExceptionBit) rcv.exceptionCode = b[2];
    rcv.StartAddr = 0;
    rcv.Value = block.mid(3, n - 5);
    return rcv;
}

QString BufToHexStr(const QByteArray &bytes, int count, const QString &separator) {
    const int n = clampCount(count, bytes.size());
    QString text;
    text.reserve(n * (2 + separator.size()));
    static const char digits[] = "0123456789ABCDEF";
    for (int k = 0; k < n; ++k) {
        const auto b = quint8(bytes.at(k));
        text.append(QLatin1Char(digits[b >> 4]));
        text.append(QLatin1Char(digits[b & 0x0F]));
        text.append(separator);
    }
    return text;
}

QString BufToHexStr(const QByteArray &bytes, const QString &separator) {
    return BufToHexStr(bytes, int(bytes.size()), separator);
}

QString BufToAscStr(const QByteArray &bytes, int count) {
    // Latin-1 maps every byte to the character of the same number, control bytes included.
    return QString::fromLatin1(bytes.constData(), clampCount(count, bytes.size()));
}

QString BufToAscStr(const QByteArray &bytes) {
    return BufToAscStr(bytes, int(bytes.size()));
}

std::optional<QByteArray> HexStrToBuf(const QString &text) {
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    const qsizetype pairs = digits.size() / 2;
    QByteArray out;
    out.reserve(pairs);
    for (qsizetype k = 0; k < pairs; ++k) {
        const int hi = hexDigit(digits.at(2 * k));
        const int lo = hexDigit(digits.at(2 * k + 1));
        if (hi < 0 || lo < 0) return std::nullopt;
        out.append(char((hi << 4) | lo));
    }
    return out;
}

QString trimchar(const QString &S, const QString &ch) {
    if (ch.isEmpty()) return S;
    QString out = S;
    out.remove(ch);
    return out;
}

std::optional<quint8> frameFunCode(const QByteArray &frame) {
    if (frame.size() < 2) return std::nullopt;
    return quint8(frame[1]);
}

std::optional<TCoilSwitch> coilSwitchOfFrame(const QByteArray &frame) {
    // Device, function, coil (2 bytes), 0xFF or 0x00, 0x00: the output is the
    // low byte of the coil number plus one.
    if (frame.size() < 5) return std::nullopt;
    return TCoilSwitch{quint8(frame[3]) + 1, frame[4] != 0};
}

std::optional<quint16> firstWrittenRegister(const QByteArray &frame) {
    // Device, function, start (2), count (2), byte count, then the data.
    if (frame.size() < 9) return std::nullopt;
    return quint16(quint8(frame[7]) << 8 | quint8(frame[8]));
}

QByteArray readFrame(quint8 devId, quint8 funCode, quint16 start, quint16 count) {
    QByteArray frame;
    frame.reserve(6);
    frame.append(char(devId));
    frame.append(char(funCode));
    appendWord(frame, start);
    appendWord(frame, count);
    return frame;
}

// `coil` is the coil number, output n being coil n - 1.
QByteArray writeCoilFrame(quint8 devId, quint16 coil, bool on) {
    QByteArray frame;
    frame.reserve(6);
    frame.append(char(devId));
    frame.append(char(FcWriteSingleCoil));
    appendWord(frame, coil);
    frame.append(char(on ? 0xFF : 0x00));
    frame.append(char(0x00));
    return frame;
}

QByteArray writeRegisterFrame(quint8 devId, quint16 reg, quint16 value) {
    QByteArray frame;
    frame.reserve(6);
    frame.append(char(devId));
    frame.append(char(FcWriteSingleRegister));
    appendWord(frame, reg);
    appendWord(frame, value);
    return frame;
}

QByteArray writeRegistersFrame(quint8 devId, quint16 start, const QByteArray &data) {
    // An odd last byte is completed to a whole register with a zero low byte, so
    // the register count, the byte count and the data always agree.
    QByteArray payload = data;
    if (payload.size() % 2) payload.append('\0');
    const auto registers = quint16(payload.size() / 2);
    QByteArray frame;
    frame.reserve(7 + payload.size());
    frame.append(char(devId));
    frame.append(char(FcWriteMultipleRegisters));
    appendWord(frame, start);
    appendWord(frame, registers);
    frame.append(char((2 * registers) & 0xFF));
    frame.append(payload);
    return frame;
}
