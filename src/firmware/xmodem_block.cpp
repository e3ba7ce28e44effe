/*
 * Builds the XMODEM blocks with their CRC and cuts an image into the queue that TXModemTransfer
 * sends from the head. Each block comes out 133 bytes long, and one EOT item closes the queue.
 */
#include "firmware/xmodem_block.h"

quint16 CalCrc(const QByteArray &buf, int StartByte, int count) {
    quint16 crc = 0;
    for (int i = StartByte; i < StartByte + count; ++i) {
        crc ^= quint16(quint8(buf[i]) << 8);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray xmodemBlock(int number, QByteArrayView data) {
    using namespace xmodem;
    QByteArray block;
    block.reserve(BlockSize);
    block.append(SOH);
    block.append(char(quint8(number)));
    block.append(char(quint8(255 - quint8(number))));
    block.append(data.first(std::min<qsizetype>(data.size(), DataSize)));
    // Fills up to byte 131 and leaves two for the CRC: 10 data bytes make 13 so far, so 118 are
    // padded.
    block.append(BlockSize - 2 - block.size(), PAD);
    const quint16 crc = CalCrc(block, 3, DataSize);
    // The CRC goes high byte first, unlike the Modbus trailer.
    block.append(char(crc >> 8));
    block.append(char(crc & 0xFF));
    return block;
}

TXModemQueue xmodemQueue(const QByteArray &image) {
    using namespace xmodem;
    TXModemQueue queue;
    // Rounds up: 300 bytes give 427 / 128 = 3 blocks, while an empty image gives none and only the
    // EOT is queued.
    const auto n = qint32((image.size() + DataSize - 1) / DataSize);
    for (qint32 k = 1; k <= n; ++k) {
        auto item = std::make_unique<TXModemData>();
        item->SendChar = xmodemBlock(k, image.mid(qsizetype(k - 1) * DataSize, DataSize));
        item->listcount = k;
        item->sumcount = n;
        queue.push_back(std::move(item));
    }
    // listcount keeps its default 0, by which isEndOfTransmission() knows this item.
    auto eot = std::make_unique<TXModemData>();
    eot->SendChar = QByteArray(1, EOT);
    queue.push_back(std::move(eot));
    return queue;
}
