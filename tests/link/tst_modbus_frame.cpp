/*
 * Checks the free functions of the Modbus frame module: the CRC, the request builders, the
 * response parser, and the conversions between bytes, hex text and characters. Most tests are
 * tables: a function ending in _data fills rows, and the function of the same name without that
 * ending runs once per row, fetching columns by name. Builders return a frame without its CRC,
 * appendCrc completes it, and parseRtuResponse takes the completed block apart, so the parser
 * tests lean on CRCCheck and appendCrc. Those two are in turn pinned by literal CRC values, so an
 * error shared by sender and parser cannot hide.
 */
#include "link/modbus_frame.h"

#include <QRandomGenerator>
#include <QTest>
#include <cstring>
#include <memory>

namespace {

// fromHex skips characters that are not hex digits, so a typo in a literal shortens the bytes
// instead of failing.
QByteArray hex(const char *text) {
    return QByteArray::fromHex(text);
}

}  // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared here. A column
// name and type in QFETCH must match the addColumn of the paired _data slot.
class TstModbusFrame : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void crc_data();
    void crc();
    void crcCountsOnlyTheFirstLenBytes();
    void requestOnTheWire_data();
    void requestOnTheWire();
    void parse_data();
    void parse();
    void parseRejectsEverySingleBitFlip_data();
    void parseRejectsEverySingleBitFlip();
    void parseStaysInsideTheBlock();
    void bufToHexStr_data();
    void bufToHexStr();
    void bufToAscStr_data();
    void bufToAscStr();
    void hexStrToBuf_data();
    void hexStrToBuf();
    void trimchar_data();
    void trimchar();
};

void TstModbusFrame::crc_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::newRow("check value") << QByteArray("123456789") << 0x4B37;
    // With no bytes the CRC stays at its start value 0xFFFF.
    QTest::newRow("nothing") << QByteArray() << 0xFFFF;
    QTest::newRow("read 1/3/0/1") << hex("010300000001") << 0x0A84;
    QTest::newRow("name read") << hex("010310880010") << 0xECC0;
    QTest::newRow("coil 1 on") << hex("01050000FF00") << 0x3A8C;
}

// The three ways to call CRCCheck, with a whole array, an array and a length, or a raw pointer and
// a length, must agree on each row.
void TstModbusFrame::crc() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, crc);
    QCOMPARE(int(CRCCheck(bytes)), crc);
    QCOMPARE(int(CRCCheck(bytes, int(bytes.size()))), crc);
    QCOMPARE(int(CRCCheck(reinterpret_cast<const quint8 *>(bytes.constData()), int(bytes.size()))), crc);
}

// The array is longer than the counted part: 9 of its 12 characters give the CRC of "123456789",
// so the trailing ABC must have no influence.
void TstModbusFrame::crcCountsOnlyTheFirstLenBytes() {
    const QByteArray bytes("123456789ABC");
    QCOMPARE(CRCCheck(bytes, 9), quint16(0x4B37));
    QCOMPARE(CRCCheck(bytes, 0), quint16(0xFFFF));
    // A count beyond the array is held to the array.
    QCOMPARE(CRCCheck(bytes.left(9), 1000), quint16(0x4B37));
    // A negative count is treated as 0, which leaves the start value.
    QCOMPARE(CRCCheck(bytes, -3), quint16(0xFFFF));
}

// Rows with a fully written wire frame fix the CRC bytes and their order independently. Rows that
// pass the expected bytes through appendCrc check only the layout the builder made.
void TstModbusFrame::requestOnTheWire_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("read holding 0, count 1") << readFrame(1, 3, 0, 1) << hex("010300000001840A");
    // The CRC travels low byte first: 0xECC0, as in the crc table, ends the frame as C0 EC.
    QTest::newRow("device name of device 1") << readFrame(1, 3, 0x1088, 16) << hex("010310880010C0EC");
    QTest::newRow("output 1 on") << writeCoilFrame(1, 0, true) << hex("01050000FF008C3A");
    // Addresses count from 0, so output 3 has address 2. Off is sent as 00 00, on as FF 00.
    QTest::newRow("output 3 off") << writeCoilFrame(1, 2, false) << appendCrc(hex("010500020000"));
    QTest::newRow("restart command") << writeRegisterFrame(1, 0xB3, 1) << appendCrc(hex("010600B30001"));
    // After the start address 00 B1 come the register count 00 01, the byte count 02 and the data
    // 00 05.
    QTest::newRow("address 5 written") << writeRegistersFrame(1, 0xB1, hex("0005"))
                                       << appendCrc(hex("011000B10001020005"));
    // Registers hold two bytes, so three data bytes get a 00 appended: the register count becomes
    // 2 and the byte count 4.
    QTest::newRow("odd data completed to a register")
        << writeRegistersFrame(7, 0x10, hex("AABBCC")) << appendCrc(hex("07100010000204AABBCC00"));
    QTest::newRow("no data") << writeRegistersFrame(1, 0, QByteArray()) << appendCrc(hex("011000000000" "00"));
}

void TstModbusFrame::requestOnTheWire() {
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, wire);
    const QByteArray sent = appendCrc(request);
    QCOMPARE(sent.toHex(' '), wire.toHex(' '));
    // What we send is what a peer of ours accepts.
    QVERIFY(parseRtuResponse(sent).has_value());
}

// Refused rows carry zeros in the field columns only to fill the row; parse() returns before it
// fetches them.
void TstModbusFrame::parse_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("devId");
    QTest::addColumn<int>("funCode");
    QTest::addColumn<int>("len");
    QTest::addColumn<QByteArray>("value");

    const QByteArray answer = appendCrc(hex("010302002A"));
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << QByteArray();
    for (int n = 1; n <= 4; ++n)
        QTest::addRow("%d bytes of a valid answer", n) << answer.left(n) << false << 0 << 0 << 0 << QByteArray();
    // The CRC matches here, so only the minimum length of 5 bytes can refuse the block.
    QTest::newRow("4 bytes with a matching CRC") << appendCrc(hex("0103")) << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("answer 00 2A") << answer << true << 1 << 3 << 2 << hex("002A");
    // The exception code 02 sits where a read answer has its byte count. Value starts after that
    // byte, so it is empty and the code is not part of it.
    QTest::newRow("exception, 5 bytes") << appendCrc(hex("018302")) << true << 1 << 0x83 << 0 << QByteArray();
    // Value is whatever lies between the first three bytes and the CRC, whatever the function
    // code. In this 8-byte echo the address byte 00 falls into the skipped head, leaving B1 00 01
    // and a Len of 8 - 5 = 3.
    QTest::newRow("echo of a 16 write") << appendCrc(hex("011000B10001")) << true << 1 << 16 << 3 << hex("B10001");
    QTest::newRow("echo of a coil write") << hex("01050000FF008C3A") << true << 1 << 5 << 3 << hex("00FF00");
    // The frame claims 0xFF data bytes but brings two; Len follows the block size, not the claim.
    QTest::newRow("byte count not tested") << appendCrc(hex("0703FF1234")) << true << 7 << 3 << 2 << hex("1234");
    QByteArray swapped = answer;
    std::swap(swapped[5], swapped[6]);
    QTest::newRow("CRC high byte first") << swapped << false << 0 << 0 << 0 << QByteArray();
    QTest::newRow("answer with a stray byte after it") << answer + char(0x55) << false << 0 << 0 << 0 << QByteArray();
    // A zero byte after a frame keeps the CRC whole (the CRC of a frame with
    // its CRC is 0): the block passes and the decoder sees a longer Value.
    QTest::newRow("answer with a zero byte after it") << answer + char(0) << true << 1 << 3 << 3 << hex("002A39");
    // After the first answer with its CRC the running CRC is 0 rather than 0xFFFF, so the second
    // answer's own CRC no longer fits.
    QTest::newRow("two answers in one block") << answer + answer << false << 0 << 0 << 0 << QByteArray();

    // Len is the real length, also past 255: checks on it see the size that came.
    QByteArray longData(256, '\x5A');
    // 3 head bytes, 256 data bytes and 2 CRC bytes make 261. The byte count is written as 00
    // because 256 does not fit in one byte.
    QTest::newRow("261-byte frame") << appendCrc(hex("010300") + longData) << true << 1 << 3 << 256 << longData;
}

void TstModbusFrame::parse() {
    QFETCH(QByteArray, block);
    QFETCH(bool, accepted);
    const auto rcv = parseRtuResponse(block);
    QCOMPARE(rcv.has_value(), accepted);
    if (!accepted) return;
    QFETCH(int, devId);
    QFETCH(int, funCode);
    QFETCH(int, len);
    QFETCH(QByteArray, value);
    QCOMPARE(int(rcv->DevId), devId);
    QCOMPARE(int(rcv->FunCode), funCode);
    QCOMPARE(int(rcv->Len), len);
    QCOMPARE(rcv->Value.toHex(' '), value.toHex(' '));
    // The parser leaves StartAddr at 0 and DataTypes empty, even for a write echo that carries an
    // address. Code that needs them must fill them in itself.
    QCOMPARE(rcv->StartAddr, quint16(0));
    QVERIFY(rcv->DataTypes.isEmpty());
}

void TstModbusFrame::parseRejectsEverySingleBitFlip_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("answer 00 2A") << appendCrc(hex("010302002A"));
    QTest::newRow("exception") << appendCrc(hex("018302"));
    // The name is padded with zero bytes to 32, matching the byte count 0x20.
    QTest::newRow("device name answer")
        << appendCrc(hex("010320") + QByteArray("ZEQ-IO controller").leftJustified(32, '\0'));
    QTest::newRow("clock answer") << appendCrc(hex("FD030824051709300000" "05"));
}

void TstModbusFrame::parseRejectsEverySingleBitFlip() {
    QFETCH(QByteArray, frame);
    // The intact frame must pass first; otherwise the refusals below would prove nothing.
    QVERIFY(parseRtuResponse(frame).has_value());
    for (int byte = 0; byte < frame.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // A fresh copy for each flip keeps the damage to exactly one bit. The CRC bytes are
            // flipped too, so a 7-byte frame gives 56 variants.
            QByteArray bad = frame;
            bad[byte] = char(bad[byte] ^ (1 << bit));
            if (parseRtuResponse(bad).has_value())
                QFAIL(qPrintable(QStringLiteral("flip of bit %1 of byte %2 accepted").arg(bit).arg(byte)));
        }
    }
}

void TstModbusFrame::parseStaysInsideTheBlock() {
    // Blocks in buffers of exactly their size: a read past the end trips the
    // address sanitizer.
    auto *rng = QRandomGenerator::global();
    for (int n = 0; n <= 64; ++n) {
        for (int withCrc = 0; withCrc < 2; ++withCrc) {
            QByteArray content(n, '\0');
            for (auto &c : content) c = char(rng->bounded(256));
            // Two bytes are needed to hold the CRC. Sizes 2 to 4 thus get a matching CRC and must
            // still be refused as too short.
            if (withCrc && n >= 2) {
                const quint16 crc = CRCCheck(content, n - 2);
                content[n - 2] = char(crc & 0xFF);
                content[n - 1] = char(crc >> 8);
            }
            std::unique_ptr<char[]> exact(new char[size_t(n) + (n == 0 ? 1 : 0)]);
            std::memcpy(exact.get(), content.constData(), size_t(n));
            // fromRawData does not copy, so the parser works on the exact buffer itself, without
            // the terminating zero an ordinary QByteArray keeps after its data. The buffer must
            // outlive block, which the order of declaration ensures.
            const QByteArray block = QByteArray::fromRawData(exact.get(), n);
            const auto rcv = parseRtuResponse(block);
            const bool expected = withCrc && n >= 5;
            QCOMPARE(rcv.has_value(), expected);
            if (rcv) QCOMPARE(rcv->Value, content.mid(3, n - 5));
        }
    }
}

// The separator follows every byte, the last one included, so two bytes with a blank give "0A FF
// ". Counts are held between 0 and the array size.
void TstModbusFrame::bufToHexStr_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::newRow("0A FF") << hex("0AFF") << 2 << " " << "0A FF ";
    QTest::newRow("01 03 10") << hex("010310") << 3 << " " << "01 03 10 ";
    QTest::newRow("nothing") << QByteArray() << 0 << " " << "";
    QTest::newRow("count below the size") << hex("0AFF00") << 1 << " " << "0A ";
    QTest::newRow("count beyond the size") << hex("0AFF") << 9 << " " << "0A FF ";
    QTest::newRow("negative count") << hex("0AFF") << -1 << " " << "";
    QTest::newRow("no separator") << hex("00ABCDEF") << 4 << "" << "00ABCDEF";
    QTest::newRow("longer separator") << hex("0102") << 2 << ", " << "01, 02, ";
}

void TstModbusFrame::bufToHexStr() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QCOMPARE(BufToHexStr(bytes, count, separator), text);
    // Rows that use the full size and a single blank also check the defaults of the one-argument
    // call.
    if (count == bytes.size() && separator == QLatin1String(" ")) QCOMPARE(BufToHexStr(bytes), text);
}

void TstModbusFrame::bufToAscStr_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("prompt text") << QByteArray("C\r\nupgrade?") << 11 << QStringLiteral("C\r\nupgrade?");
    // The expected text is joined from QChar values because a C string would end at the zero byte.
    QTest::newRow("control bytes unchanged") << hex("000D0A1B") << 4 << QString(QChar(0)) + "\r\n" + QChar(0x1B);
    // These bytes are not valid UTF-8; each must become the character with the same number, U+0080
    // and U+00FF.
    QTest::newRow("high bytes one character each") << hex("80FF") << 2 << QString(QChar(0x80)) + QChar(0xFF);
    QTest::newRow("count below the size") << QByteArray("ABC") << 2 << "AB";
    QTest::newRow("count beyond the size") << QByteArray("ABC") << 7 << "ABC";
    QTest::newRow("negative count") << QByteArray("ABC") << -2 << "";
}

void TstModbusFrame::bufToAscStr() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, text);
    const QString got = BufToAscStr(bytes, count);
    QCOMPARE(got, text);
    QCOMPARE(got.size(), text.size());
}

// Blanks are dropped before digits are paired, so "0 1  0 3" reads as 01 03. A character left over
// at the end is ignored without being looked at, while a bad character inside a pair fails the
// whole text.
void TstModbusFrame::hexStrToBuf_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("01 0") << "01 0" << true << hex("01");
    QTest::newRow("frame with blanks") << "01 03 00 00 00 01" << true << hex("010300000001");
    QTest::newRow("either case") << "0a0B fF" << true << hex("0A0BFF");
    QTest::newRow("blanks anywhere") << "  0 1  0 3 " << true << hex("0103");
    QTest::newRow("empty") << "" << true << QByteArray();
    // A lone digit forms no pair: the result is a valid empty array, not a failure.
    QTest::newRow("one digit") << "7" << true << QByteArray();
    QTest::newRow("odd last character not read") << "01G" << true << hex("01");
    QTest::newRow("second digit not hex") << "0G" << false << QByteArray();
    QTest::newRow("first digit not hex") << "G0" << false << QByteArray();
    QTest::newRow("later pair not hex") << "01 03 0x" << false << QByteArray();
    QTest::newRow("0x prefix") << "0x01" << false << QByteArray();
    // The tab stays in the text and lands in the second pair, which then is not hex.
    QTest::newRow("tab is not a blank") << "01\t0203" << false << QByteArray();
    // Unicode counts these characters as digits, but only ASCII hex digits are accepted.
    QTest::newRow("full-width digits") << QStringLiteral("０１") << false << QByteArray();
}

void TstModbusFrame::hexStrToBuf() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(QByteArray, bytes);
    const auto got = HexStrToBuf(text);
    // The optional tells refused text from text that validly yields no bytes.
    QCOMPARE(got.has_value(), ok);
    if (ok) QCOMPARE(got->toHex(' '), bytes.toHex(' '));
}

void TstModbusFrame::trimchar_data() {
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("ch");
    QTest::addColumn<QString>("result");
    QTest::newRow("blanks") << "01 03 00 " << " " << "010300";
    // The pattern is removed as a whole string, not as a set of characters.
    QTest::newRow("longer text") << "abcXYabcXY" << "XY" << "abcabc";
    // The match at the start takes two letters and the search goes on behind it, so one "a"
    // remains.
    QTest::newRow("left to right, no overlap") << "aaa" << "aa" << "a";
    QTest::newRow("nothing to remove") << "0103" << " " << "0103";
    QTest::newRow("empty subject") << "" << " " << "";
    QTest::newRow("empty pattern") << "0 1" << "" << "0 1";
    QTest::newRow("case matters") << "aAa" << "A" << "aa";
}

void TstModbusFrame::trimchar() {
    QFETCH(QString, s);
    QFETCH(QString, ch);
    QFETCH(QString, result);
    // The :: is needed because the test slot of the same name hides the free function.
    QCOMPARE(::trimchar(s, ch), result);
}

// The guiless main creates a QCoreApplication, so the test runs without a display.
QTEST_GUILESS_MAIN(TstModbusFrame)
#include "tst_modbus_frame.moc"
