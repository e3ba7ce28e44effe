#include "firmware/fw_upgrade.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "firmware/firmware_image.h"
#include "link/comm_ctrl.h"

namespace {

constexpr quint32 BootBaud = 115200;
constexpr int PlainLineSize = 12;

}  // namespace

TFwUpgrade::TFwUpgrade(QObject *parent) : QObject(parent), FComm(std::make_unique<TCommCtrl>()) {
    FComm->CreatLogCtrl(&m_log);
    connect(FComm.get(), &TCommCtrl::OnRcvXModem, this, &TFwUpgrade::RcvXModem);
    connect(FComm.get(), &TCommCtrl::portLost, this, &TFwUpgrade::onPortLost);
    // Anything the device says, menu or answer, shows it is alive.
    connect(FComm.get(), &TCommCtrl::blockReceived, this, [this] {
        m_quietIntervals = 0;
        m_stall.touch();
    });
    connect(&processState(), &TProcessState::linkModeChanged, this, &TFwUpgrade::onLinkModeChanged);

    TimerSend.setInterval(SendIntervalMs);
    connect(&TimerSend, &QTimer::timeout, this, &TFwUpgrade::TimerSendTimer);
    TimerPrompt.setInterval(PromptIntervalMs);
    connect(&TimerPrompt, &QTimer::timeout, this, &TFwUpgrade::TimerPromptTimer);
    m_stall.setInterval(DefaultStallMs);
    connect(&m_stall, &TQuietWatch::quiet, this, &TFwUpgrade::onDeviceQuiet);
    m_answerWatch.setInterval(DefaultResendMs);
    connect(&m_answerWatch, &TQuietWatch::quiet, this, &TFwUpgrade::onAnswerMissed);
}

TFwUpgrade::~TFwUpgrade() {
    // The window listening may already be half gone.
    blockSignals(true);
    stop();
}

void TFwUpgrade::showIntro() {
    AddLog(resStr(QStringLiteral("resUpStep")));
    AddLog(resStr(QStringLiteral("resSelect")));
    AddLog(resStr(QStringLiteral("resPointButton")));
    AddLog(resStr(QStringLiteral("resRstartReload")));
    SetStatus(resStr(QStringLiteral("resStart")));
}

void TFwUpgrade::AddLog(const QString &text) {
    m_log.appendLine(text, ltCustom, PlainLineSize, false, std::nullopt);
    m_log.requestScrollToEnd();
}

void TFwUpgrade::SetStatus(TeStatus status) {
    FeStatus = status;
    SetStatus(statusCaption(status));
}

void TFwUpgrade::SetStatus(const QString &text) {
    m_statusText = text;
    Q_EMIT statusChanged(text);
}

void TFwUpgrade::warn(const QString &text) {
    if (TRichEditCtrl *console = FComm->LogCtrl()) console->AddWarn(text);
}

void TFwUpgrade::setState(TState s) {
    if (m_state == s) return;
    m_state = s;
    Q_EMIT stateChanged(s);
}

void TFwUpgrade::setProgress(int percent) {
    if (m_shownProgress == percent) return;
    m_shownProgress = percent;
    Q_EMIT progressChanged(percent);
}

bool TFwUpgrade::loadImage(const QString &path) {
    // The queue is what goes to the device; it never changes under a transfer.
    if (isBusy()) return false;
    m_transfer.clear();
    setProgress(0);
    m_imagePath = path;
    if (path.isEmpty()) {
        warn(resStr(QStringLiteral("resFwNoFile")));
        return false;
    }
    const TFirmwareImage image = readFirmwareImage(path);
    if (!image.bytes) {
        const QString text = image.empty ? image.error : resStr(QStringLiteral("resFwFileError")).arg(path, image.error);
        warn(text);
        // The status bar says it too: the log may be scrolled away or hidden.
        SetStatus(text);
        return false;
    }
    m_transfer.setQueue(xmodemQueue(*image.bytes));
    return true;
}

void TFwUpgrade::clearImage() {
    if (isBusy()) return;
    m_transfer.clear();
    m_imagePath.clear();
    setProgress(0);
}

bool TFwUpgrade::start(const QString &portName, const QString &imagePath) {
    if (isBusy()) return false;
    if (!loadImage(imagePath)) return false;
    processState().setLinkMode(TProcessState::LinkBootPrompt);
    // The link logs its own success or failure line with the reason.
    if (!FComm->Open(portName, BootBaud, TParity::None, TByteSize::_8, TStopBits::_1)) {
        finish(TState::Failed, resStr(QStringLiteral("resCommError")));
        return false;
    }
    SetStatus(resStr(QStringLiteral("resRepower")));
    setState(TState::Prompting);
    TimerPrompt.start();
    m_quietIntervals = 0;
    m_stall.start();
    return true;
}

void TFwUpgrade::stop() {
    releaseLine();
    if (isBusy()) setState(TState::Idle);
}

bool TFwUpgrade::abandon() {
    if (!isBusy()) return false;
    // Left alone, the bootloader would wait for the next block for ever.
    if (m_state == TState::Transferring) cancelReceiver();
    stop();
    const QString text = resStr(QStringLiteral("resFwAbandoned"));
    warn(text);
    SetStatus(text);
    Q_EMIT abandoned(text);
    return true;
}

void TFwUpgrade::cancelReceiver() {
    if (!FComm->OpenStatus()) return;
    static const QByteArray cancel(3, char(xmodem::CAN));
    FComm->SendBuf(cancel);
}

void TFwUpgrade::releaseLine() {
    TimerSend.stop();
    TimerPrompt.stop();
    m_stall.stop();
    m_answerWatch.stop();
    if (FComm->OpenStatus()) FComm->Close();
    // Left in a mode of ours, the main window's link would hand every answer
    // to nobody until its next read.
    TProcessState &ps = processState();
    const quint8 mode = ps.linkMode();
    if (mode == TProcessState::LinkBootPrompt || mode == TProcessState::LinkBootAnswered
        || mode == TProcessState::LinkXModem)
        ps.setLinkMode(TProcessState::LinkModbus);
}

void TFwUpgrade::finish(TState state, const QString &status) {
    // The state first: the link mode going back must not look like a step of ours.
    setState(state);
    releaseLine();
    SetStatus(status);
}

void TFwUpgrade::onLinkModeChanged(quint8 mode) {
    if (!isBusy()) return;
    // The bootloader has answered (menu seen, or it asks for data): another
    // "H" would land in the middle of its dialogue or of the transfer.
    if (mode != TProcessState::LinkBootPrompt) TimerPrompt.stop();
    if (mode == TProcessState::LinkXModem) setState(TState::Transferring);
}

void TFwUpgrade::onPortLost() {
    if (!isBusy()) return;
    const QString text = resStr(QStringLiteral("resFwPortLost"));
    warn(text);
    finish(TState::Failed, text);
}

void TFwUpgrade::onDeviceQuiet() {
    // The whole silence so far, not one interval of it.
    ++m_quietIntervals;
    const qint64 ms = qint64(m_quietIntervals) * m_stall.interval();
    warn(resStr(QStringLiteral("resFwNoAnswer")).arg((ms + 999) / 1000));
}

void TFwUpgrade::onAnswerMissed() {
    if (m_state != TState::Transferring) return;
    const bool end = m_transfer.headIsEndOfTransmission();
    if (m_transfer.headMissed() >= MaxResends) {
        const QString text = end ? resStr(QStringLiteral("resFwEotUnanswered")).arg(MaxResends)
                                 : resStr(QStringLiteral("resFwBlockUnanswered")).arg(m_transfer.headIndex()).arg(MaxResends);
        warn(text);
        finish(TState::Failed, text);
        return;
    }
    if (m_transfer.answerMissed()) sendStep();
}

void TFwUpgrade::TimerPromptTimer() {
    if (processState().linkMode() == TProcessState::LinkBootAnswered) {
        TimerPrompt.stop();
        return;
    }
    FComm->SendStr(QByteArrayLiteral("H"));
    AddLog(resStr(QStringLiteral("restimerHint")));
}

void TFwUpgrade::RcvXModem(const QByteArray &chunk) {
    switch (m_transfer.RcvXModem(chunk)) {
    case TXModemTransfer::TReply::Acked:
        setProgress(m_transfer.progress());
        sendStep();
        break;
    case TXModemTransfer::TReply::Finished:
        // Only now does the device have the whole image.
        finish(TState::Done, resStr(QStringLiteral("resSuccess")));
        break;
    case TXModemTransfer::TReply::Refused:
        if (m_transfer.headRefusals() >= MaxRefusals) {
            const QString text = m_transfer.headIsEndOfTransmission()
                                     ? resStr(QStringLiteral("resFwEotRefusedTooOften")).arg(m_transfer.headRefusals())
                                     : resStr(QStringLiteral("resFwRefusedTooOften")).arg(m_transfer.headIndex()).arg(m_transfer.headRefusals());
            cancelReceiver();
            warn(text);
            finish(TState::Failed, text);
            break;
        }
        if (m_transfer.headRefusals() % RefusalsToWarn == 0) {
            warn(m_transfer.headIsEndOfTransmission()
                     ? resStr(QStringLiteral("resFwEotRefused")).arg(m_transfer.headRefusals())
                     : resStr(QStringLiteral("resFwRefused")).arg(m_transfer.headIndex()).arg(m_transfer.headRefusals()));
        }
        // The receiver waits for the block again: it goes at once, as after an ACK.
        sendStep();
        break;
    case TXModemTransfer::TReply::Cancelled: {
        const QString text = resStr(QStringLiteral("resFwCancelled"));
        warn(text);
        finish(TState::Failed, text);
        break;
    }
    case TXModemTransfer::TReply::AskedForData:
        if (FComm->OpenStatus()) {
            // Blocks may go out from now on: the image must stay as it is.
            setState(TState::Transferring);
            if (!m_stall.isActive()) m_stall.start();
            // The receiver waits: the first block goes at once, not at the
            // send timer's next tick, which runs on as before.
            TimerSend.start();
            sendStep();
        }
        SetStatus(resStr(QStringLiteral("resPlsWait")));
        break;
    case TXModemTransfer::TReply::Ignored:
        break;
    }
}

void TFwUpgrade::TimerSendTimer() { sendStep(); }

void TFwUpgrade::sendStep() {
    const QByteArray bytes = m_transfer.sendStep();
    if (bytes.isEmpty()) return;
    // A refused write leaves the item waiting; the link has logged it, and the
    // silence that follows sends it again.
    FComm->SendBuf(bytes);
    if (m_answerWatch.isActive()) m_answerWatch.touch();
    else m_answerWatch.start();
}
