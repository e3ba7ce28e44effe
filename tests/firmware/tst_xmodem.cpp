/*
 * Checks the XMODEM sender in two layers: first the checksum and the queue of 133-byte blocks
 * built from an image, then the transfer that works through such a queue. The transfer is driven
 * by hand: setQueue loads it, sendStep returns the bytes to write, or nothing while an answer is
 * due, and RcvXModem takes the receiver's answer and drops the head, frees it to be sent again or
 * leaves it alone. Each test builds its own queue and transfer, so no state passes from one to the
 * next.
 */
#include <QTest>

#include "firmware/xmodem_block.h"
#include "firmware/xmodem_transfer.h"

using TReply = TXModemTransfer::TReply;
// Lets addColumn and QFETCH carry the enum, since test tables store their values by meta-type. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(TXModemTransfer::TReply)

namespace {

// fromHex skips characters that are not hex digits, so a typing slip gives other bytes and no
// error.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Fills one block. The data may be at most 128 bytes long, as the count is the difference: "A"
// gets 127 padding bytes.
QByteArray pad(QByteArray data) {
    data.append(128 - data.size(), '\x1A');
    return data;
}

// Byte i is (7i + 3) mod 256, a pattern that repeats after 256 bytes. Neighbouring blocks
// therefore differ, block 1 starting with 0x03 and block 2 with 0x83, so swapping them would show.
QByteArray image(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = char((i * 7 + 3) & 0xFF);
    return b;
}

}  // namespace

// Qt Test pairs slots by name: crc_data fills the table, then crc runs once for each row. The
// other _data slots work the same way.
class TstXModem : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void crc_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("crc");
        QTest::newRow("check value") << QByteArray("123456789") << 0 << 9 << 0x31C3;
        QTest::newRow("padding only") << QByteArray(128, '\x1A') << 0 << 128 << 0xF8B0;
        QTest::newRow("zeros") << QByteArray(128, '\0') << 0 << 128 << 0x0000;
        QTest::newRow("0x41 padded") << pad("A") << 0 << 128 << 0xF2DD;
        // Starting at index 3 skips "xyz", so the result has to equal that of the first row.
        QTest::newRow("from an offset") << QByteArray("xyz123456789") << 3 << 9 << 0x31C3;
        QTest::newRow("nothing") << QByteArray("abc") << 1 << 0 << 0;
    }
    void crc() {
        QFETCH(QByteArray, bytes);
        QFETCH(int, start);
        QFETCH(int, count);
        QFETCH(int, crc);
        QCOMPARE(CalCrc(bytes, start, count), quint16(crc));
    }

    // Every image gives ceil(size/128) blocks in order, each with its data and
    // padding, then the end of transmission.
    void queue_data() {
        QTest::addColumn<QByteArray>("img");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QByteArray>("lastBlock");  // empty: not checked byte by byte
        QTest::newRow("empty file") << QByteArray() << 0 << QByteArray();
        // The checksum covers the 128 data bytes with their padding but not the three header
        // bytes, hence the same F2DD as for pad("A") in crc_data.
        QTest::newRow("one byte 0x41") << QByteArray("A") << 1 << hex("0101FE41") + QByteArray(127, '\x1A') + hex("F2DD");
        QTest::newRow("128 bytes, no padding") << image(128) << 1 << QByteArray();
        QTest::newRow("129 bytes") << image(129) << 2 << QByteArray();
        QTest::newRow("padding bytes") << QByteArray(128, '\x1A') << 1 << hex("0101FE") + QByteArray(128, '\x1A') + hex("F8B0");
        QTest::newRow("zero bytes") << QByteArray(128, '\0') << 1 << hex("0101FE") + QByteArray(128, '\0') + hex("0000");
        // 32773 bytes give 256 full blocks and a last one of 5 data and 123 padding bytes, whose
        // number byte has wrapped round to 1.
        QTest::newRow("257 blocks") << image(256 * 128 + 5) << 257 << QByteArray();
    }
    void queue() {
        QFETCH(QByteArray, img);
        QFETCH(int, blocks);
        QFETCH(QByteArray, lastBlock);
        const TXModemQueue q = xmodemQueue(img);
        QCOMPARE(int(q.size()), blocks + 1);
        QByteArray data;
        for (int k = 1; k <= blocks; ++k) {
            const TXModemData &d = *q[size_t(k - 1)];
            QCOMPARE(d.SendChar.size(), 133);
            QCOMPARE(d.SendChar[0], '\x01');
            QCOMPARE(quint8(d.SendChar[1]), quint8(k));
            QCOMPARE(quint8(d.SendChar[2]), quint8(255 - quint8(k)));
            // The checksum travels high byte first. Without the quint8 casts a signed char would
            // be sign-extended: the low byte of F2DD would become 0xFFDD and overwrite the high
            // byte.
            const quint16 crc = quint16(quint8(d.SendChar[131]) << 8 | quint8(d.SendChar[132]));
            QCOMPARE(crc, CalCrc(d.SendChar, 3, 128));
            QCOMPARE(d.listcount, k);
            QCOMPARE(d.sumcount, blocks);
            QCOMPARE(d.Status, TXMStatus::xmsUnExecuted);
            data += d.SendChar.mid(3, 128);
        }
        // The image, then nothing but padding.
        QCOMPARE(data.left(img.size()), img);
        QCOMPARE(data.mid(img.size()), QByteArray(data.size() - img.size(), '\x1A'));
        // An image that fills its last block exactly must not get a further block of pure padding.
        QVERIFY(data.size() - img.size() < 128);
        if (!lastBlock.isEmpty()) QCOMPARE(q[size_t(blocks - 1)]->SendChar, lastBlock);
        const TXModemData &eot = *q.back();
        QCOMPARE(eot.SendChar, QByteArray(1, '\x04'));
        QCOMPARE(eot.listcount, 0);
        QCOMPARE(eot.sumcount, 0);
        QCOMPARE(eot.Status, TXMStatus::xmsUnExecuted);
    }

    void blockNumbers_data() {
        QTest::addColumn<int>("k");
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("complement");
        QTest::newRow("1") << 1 << 1 << 254;
        QTest::newRow("255") << 255 << 255 << 0;
        QTest::newRow("256") << 256 << 0 << 255;
        QTest::newRow("257") << 257 << 1 << 254;
    }
    void blockNumbers() {
        QFETCH(int, k);
        QFETCH(int, number);
        QFETCH(int, complement);
        const TXModemQueue q = xmodemQueue(image(257 * 128));
        QCOMPARE(quint8(q[size_t(k - 1)]->SendChar[1]), quint8(number));
        QCOMPARE(quint8(q[size_t(k - 1)]->SendChar[2]), quint8(complement));
    }

    // One answer to a head that was sent (or not): what it means, and what the
    // send step does next.
    void answers_data() {
        QTest::addColumn<bool>("headSent");
        QTest::addColumn<QByteArray>("chunk");
        QTest::addColumn<TReply>("reply");
        QTest::addColumn<int>("left");       // items still queued
        QTest::addColumn<int>("nextBlock");  // block the send step writes next; 0 none
        // Four items are queued, three blocks and the end of transmission. An ACK drops the head,
        // leaving 3, and the next step writes block 2.
        QTest::newRow("ACK") << true << hex("06") << TReply::Acked << 3 << 2;
        QTest::newRow("NAK") << true << hex("15") << TReply::Refused << 4 << 1;
        // With block 1 in flight a C does not cause a repeat, so the send step has nothing to
        // write. Before sending, the same C leaves block 1 still to go.
        QTest::newRow("C") << true << QByteArray("C") << TReply::AskedForData << 4 << 0;
        QTest::newRow("CAN") << true << hex("18") << TReply::Ignored << 4 << 0;
        // The literal is split because a hex escape takes every hex digit that follows, and C is
        // one.
        QTest::newRow("ACK and C together") << true << QByteArray("\x06" "C") << TReply::Ignored << 4 << 0;
        QTest::newRow("two ACKs together") << true << hex("0606") << TReply::Ignored << 4 << 0;
        QTest::newRow("empty chunk") << true << QByteArray() << TReply::Ignored << 4 << 0;
        QTest::newRow("ACK before sending") << false << hex("06") << TReply::Ignored << 4 << 1;
        QTest::newRow("NAK before sending") << false << hex("15") << TReply::Ignored << 4 << 1;
        QTest::newRow("C before sending") << false << QByteArray("C") << TReply::AskedForData << 4 << 1;
    }
    void answers() {
        QFETCH(bool, headSent);
        QFETCH(QByteArray, chunk);
        QFETCH(TReply, reply);
        QFETCH(int, left);
        QFETCH(int, nextBlock);
        TXModemTransfer t;
        t.setQueue(xmodemQueue(image(3 * 128)));
        if (headSent) QCOMPARE(quint8(t.sendStep()[1]), quint8(1));
        QCOMPARE(t.RcvXModem(chunk), reply);
        QCOMPARE(int(t.queue().size()), left);
        const QByteArray next = t.sendStep();
        // 0 can stand for "nothing written" because the blocks here are numbered 1 to 3.
        QCOMPARE(next.isEmpty() ? 0 : int(quint8(next[1])), nextBlock);
        QVERIFY(!t.isFinished());
    }

    void emptyQueueIgnoresEverything() {
        TXModemTransfer t;
        for (const char *c : {"\x06", "\x15", "C"}) QCOMPARE(t.RcvXModem(QByteArrayView(c, 1)), TReply::Ignored);
        QVERIFY(t.sendStep().isEmpty());
    }

    // Progress after block k of n is k*100/n; the end of transmission leaves it,
    // and only its acknowledgement finishes the transfer.
    void progressAndEnd() {
        TXModemTransfer t;
        // 374 bytes make three blocks, the last with 10 bytes of padding. Integer division then
        // gives 100/3 = 33 and 200/3 = 66.
        t.setQueue(xmodemQueue(image(3 * 128 - 10)));
        QList<int> seen;
        for (int k = 1; k <= 3; ++k) {
            QCOMPARE(quint8(t.sendStep()[1]), quint8(k));
            QVERIFY(t.sendStep().isEmpty());  // in flight: not sent twice
            QCOMPARE(t.RcvXModem(hex("06")), TReply::Acked);
            seen << t.progress();
        }
        QCOMPARE(seen, (QList<int>{33, 66, 100}));
        // Progress is already 100 here with the end of transmission still queued, so only
        // isFinished tells that the transfer is over.
        QVERIFY(!t.isFinished());
        QCOMPARE(t.sendStep(), hex("04"));
        QCOMPARE(t.RcvXModem(hex("15")), TReply::Refused);
        QCOMPARE(t.sendStep(), hex("04"));
        QCOMPARE(t.RcvXModem(hex("06")), TReply::Finished);
        QVERIFY(t.isFinished());
        QCOMPARE(t.progress(), 100);
        QVERIFY(t.isEmpty());
        QCOMPARE(t.RcvXModem(hex("06")), TReply::Ignored);
    }

    void refusalsCountPerBlock() {
        TXModemTransfer t;
        t.setQueue(xmodemQueue(image(2 * 128)));
        for (int i = 1; i <= 12; ++i) {
            QCOMPARE(quint8(t.sendStep()[1]), quint8(1));
            QCOMPARE(t.RcvXModem(hex("15")), TReply::Refused);
            QCOMPARE(t.headRefusals(), i);
        }
        QCOMPARE(t.headIndex(), 1);
        // The refused block has to go out again first, because an ACK for a head that is not in
        // flight is ignored and would leave the count at 12.
        t.sendStep();
        QCOMPARE(t.RcvXModem(hex("06")), TReply::Acked);
        QCOMPARE(t.headRefusals(), 0);
        QCOMPARE(t.headIndex(), 2);
    }
};

// No application object is created, which suffices as the tests call everything directly and wait
// for no events.
QTEST_APPLESS_MAIN(TstXModem)
#include "tst_xmodem.moc"
