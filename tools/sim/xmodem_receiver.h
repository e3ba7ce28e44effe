#pragma once
#include <QByteArray>

// The receiving side of XModem-CRC: 133-byte blocks (1029 with STX), CRC-16/XMODEM over the
// data, high byte first. Good blocks are acknowledged, bad ones refused; a block repeated
// because its acknowledgement was lost is acknowledged again and not stored twice.
class XModemReceiver {
public:
    enum class Outcome { Continue, Complete, Aborted };

    // Faults of real receivers and lines, each off at 0.
    struct Faults {
        int nakEvery = 0;       // the first arrival of every nakEvery-th new block is refused although good
        int dropAckEvery = 0;   // the acknowledgement of every dropAckEvery-th new block is lost once
        int cancelAtBlock = 0;  // the receiver gives up (CAN CAN) when this block arrives
        bool cancelAtEot = false;  // ... or at the end of transmission
    };

    XModemReceiver() = default;
    explicit XModemReceiver(const Faults &faults) : m_faults(faults) {}

    // Takes received bytes; appends the answers to send to `reply`.
    Outcome feed(const QByteArray &bytes, QByteArray *reply);
    // The rest of a block did not come: refuse it and wait for the block again.
    QByteArray blockTimedOut();

    bool inBlock() const { return !m_block.isEmpty(); }
    bool hasStarted() const { return m_started; }
    const QByteArray &image() const { return m_image; }
    int refusals() const { return m_refusals; }

    static constexpr char SOH = 0x01, STX = 0x02, EOT = 0x04, ACK = 0x06, NAK = 0x15, CAN = 0x18;
    static constexpr char NoAnswer = 0;

private:
    char checkBlock();

    Faults m_faults;
    QByteArray m_block;
    qsizetype m_blockSize = 0;
    quint8 m_expected = 1;
    int m_accepted = 0;
    bool m_refusedCurrent = false;
    bool m_started = false;
    int m_cancels = 0;
    int m_refusals = 0;
    Outcome m_outcome = Outcome::Continue;
    QByteArray m_image;
};
