#pragma once
#include <QWidget>

class QPlainTextEdit;
class QPushButton;
class TManualConsole;

// The manual frame console under the log view: the send box and its button
// strip ("发送", "校验并发送", help, "清空"). It forwards to TManualConsole.
class TConsoleStrip : public QWidget {
    Q_OBJECT
public:
    explicit TConsoleStrip(TManualConsole *console, QWidget *parent = nullptr);

    QPlainTextEdit *sendBox() const { return m_box; }
    int clearSpacerWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RzToolbar4Resize();

    TManualConsole *m_console;
    QPlainTextEdit *m_box;
    QWidget *m_strip;
    QWidget *m_leadingSpacer;
    QWidget *m_clearSpacer;
    QPushButton *m_send;
    QPushButton *m_sendCrc;
    QPushButton *m_help;
    QPushButton *m_clear;
};
