#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// How the bytes of an answer read as the texts the window shows. Each function
// takes the data bytes (Value) and gives nothing when there are too few of
// them for its type.
namespace RegisterText {

// UTF-8 text up to the first zero byte (the zero bytes fill the field after
// the text); nothing when those bytes are not valid UTF-8.
std::optional<QString> utf8Field(const QByteArray &bytes);

// Which caption language the labels take: the active language's locale 1033
// or none gives English, 2052 Chinese; any other leaves the labels as they are.
enum class TLabelLanguage { English, Chinese, Unchanged };
TLabelLanguage labelLanguage(int activeLocale);

// "MCU Software Version:V1.2.3" from 01 23: the major number in decimal, then
// the two hex digits of the second byte.
std::optional<QString> softwareVersion(const QByteArray &bytes, TLabelLanguage language);
// "MCU Hardware Version:V2.1" from 02 10: the major number, then the first hex
// digit of the second byte.
std::optional<QString> hardwareVersion(const QByteArray &bytes, TLabelLanguage language);
// "2024-05-17 09:30:00 5" from 24 05 17 09 30 00 00 05 (BCD; byte 6 skipped).
std::optional<QString> clock(const QByteArray &bytes);
// "Dev Name:" / "设备名称:" and the name; the caption alone when the name is not UTF-8.
QString deviceName(const QByteArray &bytes, TLabelLanguage language);

// word(i): bytes i and i+1, high byte first.
std::optional<quint16> word(const QByteArray &bytes, int i);
// "a.b.c.d" of the first four bytes.
std::optional<QString> ipv4(const QByteArray &bytes);

// The controller's RS-485 settings: baud rate in bytes 0-2, line control in byte 3.
struct TSerialLine {
    quint32 baud = 0;
    std::optional<QString> parity;  // "NONE", "ODD", "EVEN"; nothing (left as shown) for bit 5 set
    int dataBits = 8;
    int stopBits = 1;
};
std::optional<TSerialLine> serialLine(const QByteArray &bytes);

}  // namespace RegisterText
