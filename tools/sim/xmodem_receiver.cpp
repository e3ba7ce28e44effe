/*
 * Gathers XModem blocks from input cut at any point and joins their data into an image, appending
 * the answers for the caller to send. feed() collects one block, across calls if need be, and
 * checkBlock() judges it when full. The class has no timer, so the caller must notice a stalled
 * block and call blockTimedOut(). After completion or an abort, feed() ignores further bytes.
 */
#include "xmodem_receiver.h"

#include "crc16.h"

XModemReceiver::Outcome XModemReceiver::feed(const QByteArray &bytes, QByteArray *reply) {
    for (const char b : bytes) {
        if (m_outcome != Outcome::Continue) break;
        if (m_block.isEmpty()) {
            switch (b) {
            case SOH:
            case STX:
                m_block.append(b);
                // The 5 bytes around the data are the start byte, the number, its complement and
                // the two CRC bytes. The size is set per block, so both sizes may occur in one
                // transfer.
                m_blockSize = (b == SOH ? 128 : 1024) + 5;
                m_started = true;
                m_cancels = 0;
                break;
            case EOT:
                if (m_faults.cancelAtEot) {
                    reply->append(QByteArray(2, CAN));
                    m_outcome = Outcome::Aborted;
                    break;
                }
                reply->append(ACK);
                m_outcome = Outcome::Complete;
                break;
            // Inside a block this value is plain data and does not get here. A block start resets
            // the count, but stray bytes do not.
            case CAN:
                // Two in a row: the sender gives up.
                if (++m_cancels >= 2) m_outcome = Outcome::Aborted;
                break;
            default:
                break;  // line noise or a stray prompt byte between blocks
            }
            continue;
        }
        m_block.append(b);
        if (m_block.size() == m_blockSize) {
            const char answer = checkBlock();
            if (answer != NoAnswer) reply->append(answer);
            if (answer == CAN) {
                // The second CAN; the first was appended as the answer.
                reply->append(CAN);
                m_outcome = Outcome::Aborted;
            }
            m_block.clear();
        }
    }
    return m_outcome;
}

QByteArray XModemReceiver::blockTimedOut() {
    // The expected number and the image stay as they are, so the block can come again from its
    // start.
    m_block.clear();
    ++m_refusals;
    return QByteArray(1, NAK);
}

char XModemReceiver::checkBlock() {
    const auto number = quint8(m_block[1]);
    const auto complement = quint8(m_block[2]);
    const qsizetype dataSize = m_blockSize - 5;
    const quint16 crc = xmodemCrc(m_block.constData() + 3, dataSize);
    const quint16 sent = quint16(quint8(m_block[3 + dataSize]) << 8 | quint8(m_block[4 + dataSize]));
    // Number and complement add up to 0xFF: 3 goes with 0xFC.
    if (quint8(number + complement) != 0xFF || crc != sent) {
        ++m_refusals;
        return NAK;
    }
    // Before the first block m_expected - 1 is 0, so without the m_accepted test a block numbered
    // 0 would be acknowledged as a repeat.
    if (number == quint8(m_expected - 1) && m_accepted > 0) return ACK;  // our ACK was lost
    if (number != m_expected) return CAN;  // out of step: the transfer cannot be repaired
    // The count runs on where the one-byte number wraps: the 256th block carries number 0.
    const int count = m_accepted + 1;
    if (m_faults.cancelAtBlock == count) return CAN;
    // With nakEvery 3, block 3 is refused once; the flag lets its repeat through.
    if (m_faults.nakEvery > 0 && !m_refusedCurrent && count % m_faults.nakEvery == 0) {
        m_refusedCurrent = true;
        ++m_refusals;
        return NAK;
    }
    m_refusedCurrent = false;
    m_image.append(m_block.mid(3, dataSize));
    ++m_accepted;
    // Advanced before an answer may be dropped, so the repeat is recognised as the previous block.
    ++m_expected;
    // Taken, but the answer is lost on the line: the sender must send the block again.
    if (m_faults.dropAckEvery > 0 && count % m_faults.dropAckEvery == 0) return NoAnswer;
    return ACK;
}
