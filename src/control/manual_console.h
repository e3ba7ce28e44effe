#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include "control/console_target.h"

// Whether the text consists of hexadecimal digits only (an empty text does).
bool MyCheck(const QString &str);

// The send box's text without line breaks and blanks.
QString cleanConsoleText(const QString &text);

// The bytes of a hex text: each pair of digits one byte, high nibble first;
// an odd last digit is not converted and gives 0x00, so d digits make
// ceil(d / 2) bytes. The text must pass MyCheck.
QByteArray consoleHexToBytes(const QString &hexDigits);

// The frame the console sends for a box text, with the CRC appended (low byte
// first) when `addCrc`.
struct TConsoleFrame {
    enum Outcome { Frame, Empty, Refused };
    Outcome outcome = Empty;
    QString hexText;  // the cleaned text
    QByteArray bytes;
};
TConsoleFrame buildConsoleFrame(const QString &boxText, bool addCrc);

// The width of the spacer that keeps "清空" at the right end of the button
// strip; 5 when the strip is too narrow.
int clearSpacerWidth(int stripWidth, int sendButtonWidth, int helpButtonWidth, int leadingSpacerWidth);
// The same for buttons each as wide as its caption: the three text buttons
// ("发送", "校验并发送", "清空") count with the sum of their widths, which is
// three times the width of "发送" when they are alike.
int clearSpacerWidthFor(int stripWidth, int textButtonsWidth, int helpButtonWidth, int leadingSpacerWidth);

// The manual frame console behind the send box and its buttons. It checks and
// builds what is sent; the link it goes to is chosen by whoever listens.
class TManualConsole : public QObject {
    Q_OBJECT
public:
    explicit TManualConsole(QObject *parent = nullptr);

    static QString helpText();
    static QString refusedText();  // "输入的字符不合理！"

    // "发送": the add-CRC switch off, then send the box's content.
    TConsoleFrame::Outcome cxButtonSendHexClick(const QString &boxText);
    // "校验并发送": the add-CRC switch on, then send the box's content.
    TConsoleFrame::Outcome cxButtonSendAddCRCClick(const QString &boxText);
    // The help button.
    void cxButton1Click();
    // "清空": the log view and the send box are emptied.
    void cxButton5Click();

Q_SIGNALS:
    // The cleaned hex text (for the serial link's hex-text send) and the bytes
    // it stands for, CRC included when the switch is on.
    void sendRequested(const QString &hexText, const QByteArray &bytes);
    void warning(const QString &text, TConsoleTarget target);
    void clearRequested();

private:
    TConsoleFrame::Outcome send(const QString &boxText);
};
