#include "firmware/xmodem_transfer.h"

void TXModemTransfer::setQueue(TXModemQueue queue) {
    FXModemQueue = std::move(queue);
    m_progress = 0;
    m_headRefusals = 0;
    m_finished = false;
}

TXModemTransfer::TReply TXModemTransfer::RcvXModem(QByteArrayView chunk) {
    // A longer chunk is noise or two answers run together; neither can be told apart.
    if (chunk.size() != 1 || FXModemQueue.empty()) return TReply::Ignored;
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
        return TReply::Refused;
    case xmodem::CRC_REQUEST:
        return TReply::AskedForData;
    default:
        return TReply::Ignored;
    }
}

QByteArray TXModemTransfer::sendStep() {
    if (FXModemQueue.empty()) return {};
    TXModemData &head = *FXModemQueue.front();
    if (head.Status != TXMStatus::xmsUnExecuted && head.Status != TXMStatus::xmsRepeat) return {};
    head.Status = TXMStatus::xmsWaitResult;
    return head.SendChar;
}
