/*
 * Turns the text of a send box into a frame and announces it by signal. Both send buttons first
 * set the shared add-CRC switch and then call send, which cleans the text, checks it, converts it
 * and adds the CRC if the switch is on. Refused text raises a warning, while empty text is
 * reported only through the returned outcome.
 */
#include "control/manual_console.h"

#include "base/add_crc_switch.h"
#include "link/modbus_frame.h"

namespace {
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') return c.unicode() - u'0';
    if (c >= u'A' && c <= u'F') return c.unicode() - u'A' + 10;
    if (c >= u'a' && c <= u'f') return c.unicode() - u'a' + 10;
    return -1;
}
}  // namespace

bool MyCheck(const QString &str) {
    for (QChar c : str)
        if (hexValue(c) < 0) return false;
    return true;
}

// Only CR, LF and the plain blank are dropped. A tab or comma stays in the text and makes MyCheck
// refuse it.
QString cleanConsoleText(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (c != u'\r' && c != u'\n' && c != u' ') out.append(c);
    return out;
}

QByteArray consoleHexToBytes(const QString &hexDigits) {
    // The size is rounded up and prefilled with zeros: "01035" gives three bytes, 01 03 00,
    // because the loop stops before the unpaired 5.
    QByteArray bytes((hexDigits.size() + 1) / 2, '\0');
    for (qsizetype i = 0; i + 1 < hexDigits.size(); i += 2) {
        const int hi = hexValue(hexDigits[i]);
        const int lo = hexValue(hexDigits[i + 1]);
        if (hi < 0 || lo < 0) continue;
        bytes[i / 2] = char(hi << 4 | lo);
    }
    return bytes;
}

TConsoleFrame buildConsoleFrame(const QString &boxText, bool addCrc) {
    TConsoleFrame f;
    f.hexText = cleanConsoleText(boxText);
    if (!MyCheck(f.hexText)) {
        f.outcome = TConsoleFrame::Refused;
        return f;
    }
    // MyCheck accepts an empty text, so it is caught here, before a CRC could be appended to
    // nothing and sent as a frame.
    if (f.hexText.isEmpty()) {
        f.outcome = TConsoleFrame::Empty;
        return f;
    }
    f.bytes = consoleHexToBytes(f.hexText);
    if (addCrc) f.bytes = appendCrc(f.bytes);
    f.outcome = TConsoleFrame::Frame;
    return f;
}

int clearSpacerWidthFor(int stripWidth, int textButtonsWidth, int helpButtonWidth, int leadingSpacerWidth) {
    // For a strip of 600, buttons of 240, help of 30 and a leading spacer of 10 this gives 600 -
    // 240 - 30 - 20 - 25 = 285. A result of exactly 0 is kept.
    const int w = stripWidth - textButtonsWidth - helpButtonWidth - 2 * leadingSpacerWidth - 25;
    return w < 0 ? 5 : w;
}

int clearSpacerWidth(int stripWidth, int sendButtonWidth, int helpButtonWidth, int leadingSpacerWidth) {
    return clearSpacerWidthFor(stripWidth, 3 * sendButtonWidth, helpButtonWidth, leadingSpacerWidth);
}

TManualConsole::TManualConsole(QObject *parent) : QObject(parent) {}

QString TManualConsole::helpText() {
    return QStringLiteral("请在输入框内填写您要计算CRC16码的字串,\r\n然后,选择是否加校验发送,即可发送modbus\r\n命令，并得到返回值");
}

QString TManualConsole::refusedText() { return QStringLiteral("输入的字符不合理！"); }

TConsoleFrame::Outcome TManualConsole::cxButtonSendHexClick(const QString &boxText) {
    // The switch must be set before send, which reads it, and it keeps this value after the call.
    setAddCrcSwitch(false);
    return send(boxText);
}

TConsoleFrame::Outcome TManualConsole::cxButtonSendAddCRCClick(const QString &boxText) {
    setAddCrcSwitch(true);
    return send(boxText);
}

TConsoleFrame::Outcome TManualConsole::send(const QString &boxText) {
    const TConsoleFrame f = buildConsoleFrame(boxText, addCrcSwitch());
    if (f.outcome == TConsoleFrame::Refused) Q_EMIT warning(refusedText(), TConsoleTarget::Serial);
    // The hex text goes out without the CRC even when the bytes carry one.
    if (f.outcome == TConsoleFrame::Frame) Q_EMIT sendRequested(f.hexText, f.bytes);
    return f.outcome;
}

void TManualConsole::cxButton1Click() { Q_EMIT warning(helpText(), TConsoleTarget::Serial); }

void TManualConsole::cxButton5Click() { Q_EMIT clearRequested(); }
