#include "firmware/xmodem_transfer.h"

void TXModemTransfer::setQueue(TXModemQueue queue) {
    FXModemQueue = std::move(queue);
    m_progress = 0;
    m_headRefusals = 0;
    m_headMissed = 0;
    m_cancelRun = 0;
    m_finished = false;
    m_cancelled = false;
}

bool TXModemTransfer::answerMissed() {
    if (FXModemQueue.empty() || m_cancelled || FXModemQueue.front()->Status != TXMStatus::xmsWaitResult) return false;
    // A receiver that got the block but whose answer was lost acknowledges it again.
    FXModemQueue.front()->Status = TXMStatus::xmsRepeat;
    ++m_headMissed;
    return true;
}

TXModemTransfer::TReply TXModemTransfer::RcvXModem(QByteArrayView chunk) {
    if (FXModemQueue.empty() || m_cancelled) return TReply::Ignored;
    // The cancel may come in one chunk or two, and receivers often follow it
    // with more CAN or with backspaces.
    for (const char b : chunk) {
        m_cancelRun = b == xmodem::CAN ? m_cancelRun + 1 : 0;
        if (m_cancelRun >= 2) {
            m_cancelled = true;
            return TReply::Cancelled;
        }
    }
    // A longer chunk is noise or two answers run together; neither can be told apart.
    if (chunk.size() != 1) return TReply::Ignored;
    TXModemData &head = *FXModemQueue.front();
    switch (chunk[0]) {
    case xmodem::ACK: {
        // An acknowledgement of nothing in flight must not skip a block.
        if (head.Status != TXMStatus::xmsWaitResult) return TReply::Ignored;
        head.Status = TXMStatus::xmsSuccess;
        const bool end = head.isEndOfTransmission();
        if (!end) m_progress = int(qint64(head.listcount) * 100 / head.sumcount);
        FXModemQueue.pop_front();
        m_headRefusals = 0;
        m_headMissed = 0;
        if (end) {
            m_finished = true;
            return TReply::Finished;
        }
        return TReply::Acked;
    }
    case xmodem::NAK:
        if (head.Status != TXMStatus::xmsWaitResult) return TReply::Ignored;
        head.Status = TXMStatus::xmsRepeat;
        ++m_headRefusals;
        m_headMissed = 0;
        return TReply::Refused;
    case xmodem::CRC_REQUEST:
        return TReply::AskedForData;
    default:
        return TReply::Ignored;
    }
}

QByteArray TXModemTransfer::sendStep() {
    if (FXModemQueue.empty() || m_cancelled) return {};
    TXModemData &head = *FXModemQueue.front();
    if (head.Status != TXMStatus::xmsUnExecuted && head.Status != TXMStatus::xmsRepeat) return {};
    head.Status = TXMStatus::xmsWaitResult;
    return head.SendChar;
}
