#pragma once
#include <QByteArray>

#include "firmware/xmodem_block.h"

// The sender's side of the block-by-block exchange, over bytes only: what an
// answer from the receiver does to the queue, and what the send step writes.
// The port, the timers and the texts are the owner's.
class TXModemTransfer {
public:
    // What a received chunk meant.
    enum class TReply {
        Ignored,       // anything that is not one ACK, NAK or "C" for a block in flight
        Acked,         // a block acknowledged: the next one may go at once
        Finished,      // the end of transmission acknowledged: the device has the image
        Refused,       // the block in flight is to be sent again
        AskedForData,  // "C": the receiver waits for blocks
        Cancelled,     // two CAN in a row: the receiver has given up
    };

    // A new queue replaces the old one (whose items are freed); progress starts at 0.
    void setQueue(TXModemQueue queue);
    void clear() { setQueue({}); }
    const TXModemQueue &queue() const { return FXModemQueue; }
    bool isEmpty() const { return FXModemQueue.empty(); }

    TReply RcvXModem(QByteArrayView chunk);

    // The head has waited too long for its answer: it is due again. False when
    // nothing is waiting for an answer.
    bool answerMissed();

    // The head's bytes when it is due (never sent, or refused); it then waits
    // for its answer. Empty when nothing is due.
    QByteArray sendStep();

    int progress() const { return m_progress; }
    bool isFinished() const { return m_finished; }
    bool isCancelled() const { return m_cancelled; }
    // How often the receiver has refused the block now in flight.
    int headRefusals() const { return m_headRefusals; }
    // How often in a row the block now in flight went unanswered.
    int headMissed() const { return m_headMissed; }
    bool headIsEndOfTransmission() const { return !FXModemQueue.empty() && FXModemQueue.front()->isEndOfTransmission(); }
    // The 1-based number of the head block; 0 for the end of transmission or an empty queue.
    int headIndex() const { return FXModemQueue.empty() ? 0 : FXModemQueue.front()->listcount; }

private:
    TXModemQueue FXModemQueue;
    int m_progress = 0;
    int m_headRefusals = 0;
    int m_headMissed = 0;
    int m_cancelRun = 0;  // CAN bytes in a row, across chunks
    bool m_finished = false;
    bool m_cancelled = false;
};
