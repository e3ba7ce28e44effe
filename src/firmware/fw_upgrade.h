#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "base/log_model.h"
#include "base/quiet_watch.h"
#include "firmware/fw_status.h"
#include "firmware/xmodem_transfer.h"

class TCommCtrl;

// The firmware upgrade without its window: its own serial link and log, the
// image as a queue of XModem blocks, the prompting of the bootloader, the
// transfer, and the texts, warnings and progress the window shows.
//
// The bootloader's menu is answered by the link's receive path (link modes 2
// and 4); this object sees the link mode move on and takes over at mode 3.
class TFwUpgrade : public QObject {
    Q_OBJECT
public:
    enum class TState { Idle, Prompting, Transferring, Done, Failed };

    static constexpr int SendIntervalMs = 10;
    static constexpr int PromptIntervalMs = 3000;
    // Silence of the device after which (and after every further such time) the operator is told.
    static constexpr int DefaultStallMs = 10000;
    // Refusals of one block after which (and after every further such number) the operator is told.
    static constexpr int RefusalsToWarn = 10;
    // Refusals of one block after which the upgrade fails: a receiver that
    // refuses a block this often will not take it.
    static constexpr int MaxRefusals = 2 * RefusalsToWarn;
    // A block without any answer for this long goes again: its answer may have been lost.
    static constexpr int DefaultResendMs = 10000;
    // Unanswered sendings of one block after the first, before the upgrade fails.
    static constexpr int MaxResends = 10;

    explicit TFwUpgrade(QObject *parent = nullptr);
    ~TFwUpgrade() override;

    TCommCtrl &comm() const { return *FComm; }
    TLogModel &logModel() { return m_log; }
    TXModemTransfer &transfer() { return m_transfer; }
    TState state() const { return m_state; }
    // Prompting or transferring: the image and the port must not change.
    bool isBusy() const { return m_state == TState::Prompting || m_state == TState::Transferring; }
    int progress() const { return m_transfer.progress(); }
    QString statusText() const { return m_statusText; }
    TeStatus FeStatus = TeStatus::sNoStart;

    QTimer &sendTimer() { return TimerSend; }
    QTimer &promptTimer() { return TimerPrompt; }
    void setStallMs(int ms) { m_stall.setInterval(ms); }
    void setResendMs(int ms) { m_answerWatch.setInterval(ms); }

    // The opening lines: the four upgrade steps, and the status "not started".
    void showIntro();

    // Reads the image into the queue. An image that cannot be read leaves the
    // queue empty and logs why. Refused (false) while busy.
    bool loadImage(const QString &path);
    QString imagePath() const { return m_imagePath; }
    // No image: the queue is emptied. Refused while busy.
    void clearImage();

    // "Start Update": reads the image named again (so the queue matches the
    // file), opens the port at 115200 8N1 and prompts the bootloader. False
    // when busy, without an image, or when the port does not open.
    bool start(const QString &portName, const QString &imagePath);
    // Ends everything: timers stopped, port closed, the link back to Modbus.
    void stop();
    // The operator gives up on a running upgrade: it ends as stop() does, with
    // a warning, and abandoned() tells those who keep a log of their own.
    // False when nothing was running.
    bool abandon();

    void RcvXModem(const QByteArray &chunk);
    // The send step: each tick of the send timer and after every acknowledged block.
    void TimerSendTimer();
    void TimerPromptTimer();

    void AddLog(const QString &text);
    void SetStatus(TeStatus status);
    void SetStatus(const QString &text);

Q_SIGNALS:
    void statusChanged(const QString &text);
    void progressChanged(int percent);
    void stateChanged(TFwUpgrade::TState state);
    void abandoned(const QString &text);

private:
    void setState(TState s);
    void warn(const QString &text);
    void onLinkModeChanged(quint8 mode);
    void onPortLost();
    void onDeviceQuiet();
    void onAnswerMissed();
    void sendStep();
    void setProgress(int percent);
    // The end of a running upgrade: nothing more goes out, the port is let go
    // and the line is the main window's again.
    void finish(TState state, const QString &status);
    void releaseLine();
    // Tells a receiver in the middle of a transfer to stop waiting for blocks.
    void cancelReceiver();

    TLogModel m_log;
    std::unique_ptr<TCommCtrl> FComm;
    TXModemTransfer m_transfer;
    TState m_state = TState::Idle;
    QString m_imagePath;
    QString m_statusText;
    int m_shownProgress = 0;
    QTimer TimerSend;
    QTimer TimerPrompt;
    TQuietWatch m_stall;
    int m_quietIntervals = 0;  // stall intervals in a row without a word from the device
    TQuietWatch m_answerWatch;  // since the last sending
};
