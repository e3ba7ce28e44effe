/*
 * Turns the data bytes of controller answers into texts, numbers and serial settings. The
 * functions keep no state, and those that read fixed positions test the length first, because at()
 * indexes without a check of its own. The value from labelLanguage() picks the caption: with
 * Unchanged the two version functions return nothing, while deviceName() falls back to the English
 * caption.
 */
#include "registers/register_text.h"

#include <QStringDecoder>

namespace RegisterText {

namespace {

// The cast keeps bytes from 0x80 up positive where char is signed; without it 0xC2 would enter the
// sums as -62.
quint8 at(const QByteArray &bytes, int i) { return quint8(bytes[i]); }

// Zero-padded to two digits, so callers may index both characters and a BCD byte 0x09 reads "09".
QString hex2(quint8 b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }

}  // namespace

std::optional<QString> utf8Field(const QByteArray &bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    const QByteArray text = nul >= 0 ? bytes.left(nul) : bytes;
    // Stateless: a character cut off at the end of the field is an error too.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = decoder.decode(text);
    if (decoder.hasError()) return std::nullopt;
    return out;
}

TLabelLanguage labelLanguage(int activeLocale) {
    if (activeLocale == 0 || activeLocale == 1033) return TLabelLanguage::English;
    if (activeLocale == 2052) return TLabelLanguage::Chinese;
    return TLabelLanguage::Unchanged;
}

std::optional<QString> softwareVersion(const QByteArray &bytes, TLabelLanguage language) {
    if (bytes.size() < 2 || language == TLabelLanguage::Unchanged) return std::nullopt;
    const QString caption =
        language == TLabelLanguage::English ? QStringLiteral("MCU Software Version") : QStringLiteral("MCU软件版本");
    const QString minor = hex2(at(bytes, 1));
    return QStringLiteral("%1:V%2.%3.%4").arg(caption).arg(at(bytes, 0)).arg(minor.at(0)).arg(minor.at(1));
}

std::optional<QString> hardwareVersion(const QByteArray &bytes, TLabelLanguage language) {
    if (bytes.size() < 2 || language == TLabelLanguage::Unchanged) return std::nullopt;
    const QString caption =
        language == TLabelLanguage::English ? QStringLiteral("MCU Hardware Version") : QStringLiteral("MCU硬件版本");
    return QStringLiteral("%1:V%2.%3").arg(caption).arg(at(bytes, 0)).arg(hex2(at(bytes, 1)).at(0));
}

std::optional<QString> clock(const QByteArray &bytes) {
    if (bytes.size() < 8) return std::nullopt;
    return QStringLiteral("20%1-%2-%3 %4:%5:%6 %7")
        .arg(hex2(at(bytes, 0)), hex2(at(bytes, 1)), hex2(at(bytes, 2)), hex2(at(bytes, 3)), hex2(at(bytes, 4)),
             hex2(at(bytes, 5)))
        .arg(at(bytes, 7));
}

QString deviceName(const QByteArray &bytes, TLabelLanguage language) {
    const QString caption = language == TLabelLanguage::Chinese ? QStringLiteral("设备名称:") : QStringLiteral("Dev Name:");
    return caption + utf8Field(bytes).value_or(QString());
}

std::optional<quint16> word(const QByteArray &bytes, int i) {
    if (i < 0 || bytes.size() < i + 2) return std::nullopt;
    // Both bytes are promoted to int before the shift, so nothing is lost: 12 34 gives 0x1234, or
    // 4660.
    return quint16(at(bytes, i) << 8 | at(bytes, i + 1));
}

std::optional<QString> ipv4(const QByteArray &bytes) {
    if (bytes.size() < 4) return std::nullopt;
    return QStringLiteral("%1.%2.%3.%4").arg(at(bytes, 0)).arg(at(bytes, 1)).arg(at(bytes, 2)).arg(at(bytes, 3));
}

std::optional<TSerialLine> serialLine(const QByteArray &bytes) {
    if (bytes.size() < 4) return std::nullopt;
    TSerialLine line;
    // High byte first: 01 C2 00 gives 0x01C200, or 115200.
    line.baud = quint32(at(bytes, 0)) << 16 | quint32(at(bytes, 1)) << 8 | at(bytes, 2);
    const quint8 lc = at(bytes, 3);
    // Bit 3 turns parity on, and bits 4 and 5 then choose it. A control byte of 0x1B has bits 3
    // and 4 set and bit 5 clear, so it reads EVEN, with 5 + 3 = 8 data bits and 1 stop bit.
    if (!(lc & 0x08)) line.parity = QStringLiteral("NONE");
    else if (!(lc & 0x30)) line.parity = QStringLiteral("ODD");
    else if (!(lc & 0x20)) line.parity = QStringLiteral("EVEN");
    line.dataBits = 5 + (lc & 0x03);
    line.stopBits = (lc & 0x04) ? 2 : 1;
    return line;
}

}  // namespace RegisterText
