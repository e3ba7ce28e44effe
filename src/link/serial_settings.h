#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// The names of these values are what the serial-settings lists show and what
// the open line logs; a list's text is turned back into a value by its name.
enum class TParity : quint8 { None, Odd, Even, Mark, Space };
enum class TByteSize : quint8 { _5, _6, _7, _8 };
enum class TStopBits : quint8 { _1, _1_5, _2 };
enum class TFcType : quint8 { ftNone, ftRtcCts, ftXonXoff };

QString parityName(TParity p);
QString byteSizeName(TByteSize b);
QString stopBitsName(TStopBits s);
// All names in value order, for the lists.
QStringList parityNames();
QStringList byteSizeNames();
QStringList stopBitsNames();
// Names are matched without regard to case ("NONE" names None); nothing for an unknown name.
std::optional<TParity> parityFromName(const QString &name);
std::optional<TByteSize> byteSizeFromName(const QString &name);
std::optional<TStopBits> stopBitsFromName(const QString &name);

// The settings a caller collects for an open. An open uses the first five; the
// read interval is the link's own figure and flow control stays off.
struct TrOpenCom {
    QByteArray sComName;
    quint32 BaudRate = 9600;
    TParity Parity = TParity::None;
    TByteSize ByteSize = TByteSize::_8;
    TStopBits StopBits = TStopBits::_1;
    quint32 iReadIntervalTimeout = 20;
    TFcType FcType = TFcType::ftNone;
};

// What the text of the baud list stands for: a whole decimal number (blanks
// around it allowed), or, for any other text, the list's default. The open
// and the send step's timing read the text the same way, so the requests are
// timed for the rate the line runs at.
inline constexpr quint32 kFallbackBaud = 9600;
quint32 baudFromText(const QString &text);

// The silence that ends a received block: 2000 div (baud div 300) ms below
// 57601 baud, else 20 ms. Nothing below 300 baud, where the division has no
// divisor: such a port cannot be opened.
std::optional<int> readIntervalMs(quint32 baud);
