#pragma once
#include <QByteArray>
#include <deque>
#include <memory>

// Where one queued transmission stands.
enum class TXMStatus { xmsUnExecuted, xmsWaitResult, xmsRepeat, xmsSuccess };

// One queued transmission: a 133-byte block or the single end-of-transmission byte.
struct TXModemData {
    QByteArray SendChar;
    TXMStatus Status = TXMStatus::xmsUnExecuted;
    qint32 listcount = 0;  // 1-based block index; 0 for the end of transmission
    qint32 sumcount = 0;   // data blocks in the image; 0 for the end of transmission

    bool isEndOfTransmission() const { return listcount == 0; }
};

// First in, first out; owns its items.
using TXModemQueue = std::deque<std::unique_ptr<TXModemData>>;

namespace xmodem {
constexpr char SOH = 0x01;
constexpr char EOT = 0x04;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;
constexpr char CAN = 0x18;
constexpr char CRC_REQUEST = 'C';
constexpr char PAD = 0x1A;
constexpr int DataSize = 128;
constexpr int BlockSize = DataSize + 5;
}  // namespace xmodem

// CRC-16/XMODEM (polynomial 0x1021, initial 0, no reflection) over `count`
// bytes of `buf` from `StartByte` on.
quint16 CalCrc(const QByteArray &buf, int StartByte, int count);

// The block numbered `number` (1 for the first; only the low byte goes on the
// wire) holding up to 128 bytes of `data`, padded with 0x1A.
QByteArray xmodemBlock(int number, QByteArrayView data);

// The whole image as blocks, followed by the end-of-transmission item.
TXModemQueue xmodemQueue(const QByteArray &image);
