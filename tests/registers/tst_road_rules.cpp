#include <QTest>

#include "link/serial_settings.h"
#include "registers/register_text.h"
#include "registers/response_decoder.h"
#include "registers/send_interval.h"

namespace {
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }
}  // namespace

// The figures of the send step and the texts answers are shown as.
class TstRoadRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sendInterval_data();
    void sendInterval();
    void baudText_data();
    void baudText();
    void oneBaudFallback_data();
    void oneBaudFallback();
    void progress_data();
    void progress();
    void texts_data();
    void texts();
    void serialLine_data();
    void serialLine();
};

// Row values are streamed in the order the columns are added, and each QFETCH must repeat a
// column's name and type exactly.
void TstRoadRules::sendInterval_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<int>("linkMode");
    QTest::addColumn<int>("funCode");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("ms");
    QTest::newRow("read at 9600") << true << 1 << 3 << 16 << 9600 << 2101;
    // Function 1 with length 8 gives the same 2101 ms as function 3 with length 16, while both
    // writes at this rate take longer.
    QTest::newRow("coil read at 9600") << true << 1 << 1 << 8 << 9600 << 2101;
    QTest::newRow("write of 16 registers at 9600") << true << 1 << 16 << 16 << 9600 << 2364;
    QTest::newRow("coil write at 9600") << true << 1 << 5 << 8 << 9600 << 2352;
    QTest::newRow("read at 115200") << true << 1 << 3 << 1 << 115200 << 2026;
    // The search rows fit 600000 / baud with a floor of 100: 9600 gives 62 and is raised to 100,
    // 6000 gives exactly 100, 1200 gives 500 and 300 gives 2000.
    QTest::newRow("search at 9600: at least 100") << true << 0 << 3 << 16 << 9600 << 100;
    QTest::newRow("search at 6000") << true << 0 << 3 << 16 << 6000 << 100;
    QTest::newRow("search at 1200") << true << 0 << 3 << 16 << 1200 << 500;
    QTest::newRow("search at 300") << true << 0 << 3 << 16 << 300 << 2000;
    // In the network rows neither the function code nor the rate changes the wait: a read with
    // 9600 and a write with 300 both give 1500.
    QTest::newRow("network read") << false << 1 << 3 << 16 << 9600 << 1500;
    QTest::newRow("network write") << false << 1 << 16 << 16 << 300 << 1500;
    // The interval function applies the lower limit itself, whatever its caller passes: 299 must
    // give the 2101 ms of a read at 9600.
    QTest::newRow("baud below 300 counts as 9600") << true << 1 << 3 << 1 << 299 << 2101;
    QTest::newRow("baud 0 counts as 9600") << true << 0 << 3 << 1 << 0 << 100;
}

void TstRoadRules::sendInterval() {
    QFETCH(bool, serial);
    QFETCH(int, linkMode);
    QFETCH(int, funCode);
    QFETCH(int, len);
    QFETCH(int, baud);
    QFETCH(int, ms);
    QCOMPARE(sendIntervalMs(serial, linkMode, funCode, len, baud), ms);
}

void TstRoadRules::baudText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baud");
    QTest::newRow("9600") << "9600" << 9600;
    QTest::newRow("115200") << "115200" << 115200;
    QTest::newRow("300") << "300" << 300;
    QTest::newRow("typed below 300") << "299" << 9600;
    QTest::newRow("zero") << "0" << 9600;
    QTest::newRow("negative") << "-9600" << 9600;
    // The leading 96 is not kept: text that is not a number as a whole gives the fallback.
    QTest::newRow("not a number") << "96oo" << 9600;
    QTest::newRow("empty") << "" << 9600;
}

void TstRoadRules::baudText() {
    QFETCH(QString, text);
    QFETCH(int, baud);
    QCOMPARE(sendStepBaud(text), baud);
}

void TstRoadRules::oneBaudFallback_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("open");    // the rate the port is opened at
    QTest::addColumn<int>("timing");  // the rate the send step times requests for
    // The table above expects 9600 for empty text and this one expects the constant, so both pass
    // together only while kFallbackBaud is 9600.
    const int fallback = int(kFallbackBaud);
    QTest::newRow("a rate") << "115200" << 115200 << 115200;
    QTest::newRow("blanks around") << " 57600 " << 57600 << 57600;
    // No number: the line runs at the fallback rate, and requests are timed for it.
    QTest::newRow("letters") << "abc" << fallback << fallback;
    QTest::newRow("empty") << "" << fallback << fallback;
    QTest::newRow("signed") << "-9600" << fallback << fallback;
    QTest::newRow("half typed") << "96oo" << fallback << fallback;
    // As a floating-point number this would be 100000; a rate must be written as plain digits.
    QTest::newRow("exponent") << "1e5" << fallback << fallback;
    // The value does not fit in 32 bits, so it must be rejected and not wrap round to some other
    // rate.
    QTest::newRow("too large") << "99999999999" << fallback << fallback;
    // A rate the open refuses: whatever still runs is timed for the fallback.
    QTest::newRow("below 300") << "299" << 299 << fallback;
}

void TstRoadRules::oneBaudFallback() {
    QFETCH(QString, text);
    QFETCH(int, open);
    QFETCH(int, timing);
    // Both functions get the same text, because a port opened at one rate and timed for another
    // would get the wrong waits. They differ for a number below 300: 299 is returned as typed
    // here, and replaced by the fallback in the next check.
    QCOMPARE(int(baudFromText(text)), open);
    QCOMPARE(sendStepBaud(text), timing);
}

void TstRoadRules::progress_data() {
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("percent");  // -1: no progress
    // The rows fit (expected - queued + 1) * 100 / expected, cut to a whole number: 1 * 100 / 48
    // gives 2, and 15 * 100 / 30 gives 50 in the half-way row.
    QTest::newRow("kind 13, first of 48") << 48 << 48 << 2;
    QTest::newRow("kind 13, last") << 48 << 1 << 100;
    QTest::newRow("kind 11, first of 42") << 42 << 42 << 2;
    QTest::newRow("kind 12, half") << 30 << 16 << 50;
    // Two entries too many make the count -1, and -100 / 33 is cut towards zero to -3. The result
    // is not clamped to 0.
    QTest::newRow("more queued than expected") << 33 << 35 << -3;
    QTest::newRow("no product kind") << 0 << 5 << -1;
}

void TstRoadRules::progress() {
    QFETCH(int, expected);
    QFETCH(int, queued);
    QFETCH(int, percent);
    // An absent result becomes -1, so a row that expects a real percentage should not use that
    // number.
    QCOMPARE(TResponseDecoder::progress(expected, queued).value_or(-1), percent);
}

void TstRoadRules::texts_data() {
    using RegisterText::TLabelLanguage;
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("text");  // "<none>": nothing shown
    // The enum travels through the table as an int, which needs no metatype declaration, and is
    // cast back in texts().
    const int en = int(TLabelLanguage::English), zh = int(TLabelLanguage::Chinese),
              other = int(TLabelLanguage::Unchanged);
    QTest::newRow("software version") << "sw" << hex("0123") << en << "MCU Software Version:V1.2.3";
    QTest::newRow("software version, Chinese") << "sw" << hex("0123") << zh << "MCU软件版本:V1.2.3";
    QTest::newRow("software version, other language") << "sw" << hex("0123") << other << "<none>";
    // The first byte is shown in decimal and the two halves of the second as hex digits: 0A gives
    // 10, B5 gives B.5.
    QTest::newRow("software version, hex digits") << "sw" << hex("0AB5") << en << "MCU Software Version:V10.B.5";
    QTest::newRow("software version, one byte") << "sw" << hex("01") << en << "<none>";
    QTest::newRow("hardware version") << "hw" << hex("0210") << en << "MCU Hardware Version:V2.1";
    QTest::newRow("hardware version, Chinese") << "hw" << hex("0210") << zh << "MCU硬件版本:V2.1";
    QTest::newRow("hardware version, empty") << "hw" << QByteArray() << en << "<none>";
    // Each date and time byte holds two decimal digits, so hex 24 is the year 2024 and not 36. The
    // last byte is appended after the time.
    QTest::newRow("clock") << "clock" << hex("2405170930000005") << en << "2024-05-17 09:30:00 5";
    QTest::newRow("clock, byte 6 skipped") << "clock" << hex("991231235959FF07") << en << "2099-12-31 23:59:59 7";
    QTest::newRow("clock, seven bytes") << "clock" << hex("24051709300000") << en << "<none>";
    QTest::newRow("name") << "name" << QByteArray("ZEQ-1\0\0\0", 8) << en << "Dev Name:ZEQ-1";
    // Three characters of three UTF-8 bytes each plus the written zero make 10. The length is
    // passed because QByteArray would otherwise stop at the first zero and drop the padding under
    // test.
    QTest::newRow("name, Chinese") << "name" << QByteArray("继电器\0", 10) << zh << "设备名称:继电器";
    // FF cannot occur in UTF-8. A bad name still shows its label with nothing after it, unlike a
    // bad plain text field, which gives no text at all.
    QTest::newRow("name, not UTF-8") << "name" << hex("41FF42") << en << "Dev Name:";
    QTest::newRow("name, empty") << "name" << QByteArray() << en << "Dev Name:";
    QTest::newRow("text stops at the first zero") << "utf8" << QByteArray("ab\0cd", 5) << en << "ab";
    // E7 opens a three-byte character and the third byte is missing.
    QTest::newRow("text cut inside a character") << "utf8" << QByteArray("\xE7\xBB") << en << "<none>";
    QTest::newRow("ip") << "ip" << hex("C0A80132") << en << "192.168.1.50";
    QTest::newRow("ip, three bytes") << "ip" << hex("C0A801") << en << "<none>";
    // The high byte comes first: 0x70 * 256 + 0xE3 = 28672 + 227 = 28899.
    QTest::newRow("word") << "word" << hex("70E3") << en << "28899";
    QTest::newRow("word, one byte") << "word" << hex("70") << en << "<none>";
}

void TstRoadRules::texts() {
    using namespace RegisterText;
    QFETCH(QString, kind);
    QFETCH(QByteArray, value);
    QFETCH(int, language);
    QFETCH(QString, text);
    const auto lang = TLabelLanguage(language);
    std::optional<QString> got;
    if (kind == "sw") got = softwareVersion(value, lang);
    else if (kind == "hw") got = hardwareVersion(value, lang);
    else if (kind == "clock") got = clock(value);
    else if (kind == "name") got = deviceName(value, lang);
    else if (kind == "utf8") got = utf8Field(value);
    else if (kind == "ip") got = ipv4(value);
    else if (kind == "word") {
        if (const auto w = word(value, 0)) got = QString::number(*w);
    }
    QCOMPARE(got.value_or("<none>"), text);
}

void TstRoadRules::serialLine_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("shown");  // baud/parity/data bits/stop bits; "-" parity left as shown
    // Three bytes hold the rate, high byte first: 002580 is 9600. In the fourth, the low two bits
    // plus 5 give the data bits, bit 2 set means two stop bits, and bits 3 to 5 select the parity:
    // 1B is 011 0 11 in binary, so even, 1 and 8.
    QTest::newRow("9600 even 8 1") << hex("0025801B") << "9600/EVEN/8/1";
    QTest::newRow("9600 none 8 1") << hex("00258003") << "9600/NONE/8/1";
    QTest::newRow("115200 odd 7 2") << hex("01C2000E") << "115200/ODD/7/2";
    // Mark and space give no parity value, yet the rate, data bits and stop bits of the same
    // answer must still be decoded.
    QTest::newRow("mark leaves parity") << hex("00258028") << "9600/-/5/1";
    QTest::newRow("space leaves parity") << hex("00258039") << "9600/-/6/1";
    QTest::newRow("three bytes") << hex("002580") << "<none>";
}

void TstRoadRules::serialLine() {
    QFETCH(QByteArray, value);
    QFETCH(QString, shown);
    const auto line = RegisterText::serialLine(value);
    // Two levels can be absent: the whole line when the value is too short, or the parity alone,
    // shown as "-".
    const QString got = line ? QStringLiteral("%1/%2/%3/%4")
                                   .arg(line->baud)
                                   .arg(line->parity.value_or("-"))
                                   .arg(line->dataBits)
                                   .arg(line->stopBits)
                             : QStringLiteral("<none>");
    QCOMPARE(got, shown);
}

// Runs the tests under QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TstRoadRules)
#include "tst_road_rules.moc"
