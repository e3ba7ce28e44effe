// Search answers taken apart into fields and validated into devices, and the
// transceiver's rule of one device per answering source.
#include <QSignalSpy>
#include <QtTest>

#include "discovery/device.h"
#include "discovery/search_fields.h"
#include "discovery/search_order.h"
#include "discovery/udp_binding.h"
#include "discovery/udp_trx.h"

namespace {

// The local half is the same for every binding made here, so two of them differ only in the
// answering source, which is what the transceiver tells devices apart by.
TUdpBinding peer(const QString &ip, quint16 port) {
    TUdpBinding b;
    b.IP = QStringLiteral("192.168.0.2");
    b.Port = 48899;
    b.PeerIP = ip;
    b.PeerPort = port;
    return b;
}

}  // namespace

// The slots climb from the splitter through the number check and the device list to the
// transceiver. Each _data slot fills the table that the slot of the same name fetches row by row.
// The transceiver tests call DoUDPRead directly, so no datagram has to arrive.
class TstSearchParse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void splitFields_data();
    void splitFields();
    void wholeNumber_data();
    void wholeNumber();
    void addEx_data();
    void addEx();
    void answer_data();
    void answer();
    void searchOrderSendsWordUnchanged();
    void oneDevicePerSource();
    void setTrxParam();
};

// Outside quotes a blank or control character parts fields as a comma does, yet blanks next to a
// comma add no field of their own. The rows pin where these two rules meet, mostly at the ends of
// the text.
void TstSearchParse::splitFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("fields");
    const QStringList four{"192.168.0.7", "001122AABBCC", "node1", "1"};
    QTest::newRow("plain") << "192.168.0.7,001122AABBCC,node1,1" << four;
    QTest::newRow("blanks around commas") << "192.168.0.7, 001122AABBCC ,node1,1" << four;
    // The \r after \x01 also ends the hex escape. Put straight before the address, the escape
    // would swallow the digits 192 as well.
    QTest::newRow("leading blanks and controls") << " \t\x01\r\n192.168.0.7,001122AABBCC,node1,1" << four;
    QTest::newRow("trailing CR LF") << "192.168.0.7,001122AABBCC,node1,1\r\n" << four;
    // Five fields instead of four, which is why answer_data expects the same unquoted name to be
    // refused.
    QTest::newRow("blank inside a field splits it")
        << "192.168.0.7,001122AABBCC,my node,1" << QStringList{"192.168.0.7", "001122AABBCC", "my", "node", "1"};
    QTest::newRow("quoted name with blank and comma")
        << "192.168.0.7,001122AABBCC,\"my node, hall\",1"
        << QStringList{"192.168.0.7", "001122AABBCC", "my node, hall", "1"};
    // The splitter sees a,"say ""hi""",c. Of the three quotes before the last comma, the first two
    // stand for one literal quote and the third closes the field.
    QTest::newRow("doubled quote inside quotes")
        << "a,\"say \"\"hi\"\"\",c" << QStringList{"a", "say \"hi\"", "c"};
    QTest::newRow("empty quoted field") << "a,\"\",c" << QStringList{"a", "", "c"};
    // With no closing quote, the comma and the blank lose their meaning as separators and stay in
    // the field.
    QTest::newRow("quote never closed runs to the end") << "a,\"b,c d" << QStringList{"a", "b,c d"};
    // The closing quote ends the field even without a separator after it, so cd starts a new one.
    QTest::newRow("text after a closing quote is a field of its own")
        << "\"ab\"cd,e" << QStringList{"ab", "cd", "e"};
    // A quote opens a quoted field only as its first character; here the a has already begun the
    // field.
    QTest::newRow("quote inside an unquoted field is kept") << "a\"b,c" << QStringList{"a\"b", "c"};
    // Only a comma as the very last character leaves an empty field behind it. One blank more, as
    // in the next row, and the count falls from three to two.
    QTest::newRow("comma at the very end adds an empty field") << "a,b," << QStringList{"a", "b", ""};
    QTest::newRow("comma then blank at the end adds nothing") << "a,b, " << QStringList{"a", "b"};
    QTest::newRow("two commas give an empty field between") << "a,,b" << QStringList{"a", "", "b"};
    // Both rules for empty fields at once: one before the comma, one after it because it ends the
    // text.
    QTest::newRow("comma alone") << "," << QStringList{"", ""};
    // Empty text gives no fields at all, not a single empty one.
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("blanks only") << " \r\n " << QStringList{};
    QTest::newRow("search word heard back") << "NET-IO" << QStringList{"NET-IO"};
    // The length 17 is 7 characters, the NUL and 9 more. Without it fromLatin1 would stop at the
    // NUL itself and the splitter would never meet one.
    QTest::newRow("NUL ends the text") << QString::fromLatin1("a,b,c,d\0junk,more", 17) << QStringList{"a", "b", "c", "d"};
    // fromLatin1 turns each byte into the character of the same value. The letter t is no hex
    // digit, so it ends the first escape.
    QTest::newRow("bytes above 127 belong to the field")
        << QString::fromLatin1("\xe9t\xe9,b") << QStringList{QString::fromLatin1("\xe9t\xe9"), "b"};
}

void TstSearchParse::splitFields() {
    QFETCH(QString, text);
    QFETCH(QStringList, fields);
    // Whole lists are compared, so a missing or extra empty field fails the row just as a wrong
    // text does.
    QCOMPARE(SplitDelimitedFields(text, QChar(u','), true), fields);
}

// In the rows with ok false the value is only a filler, since wholeNumber() compares it for
// accepted texts alone.
void TstSearchParse::wholeNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("value");
    QTest::newRow("1") << "1" << true << qint64(1);
    QTest::newRow("01") << "01" << true << qint64(1);
    QTest::newRow("0") << "0" << true << qint64(0);
    // The prefixes $, x, X, 0x and 0X all announce hexadecimal, in which 1A is 1 * 16 + 10 = 26.
    QTest::newRow("$1A") << "$1A" << true << qint64(26);
    QTest::newRow("x1a") << "x1a" << true << qint64(26);
    QTest::newRow("X1A") << "X1A" << true << qint64(26);
    QTest::newRow("0x1A") << "0x1A" << true << qint64(26);
    QTest::newRow("0X1a") << "0X1a" << true << qint64(26);
    // The sign comes before the prefix and applies to the finished number: 10 in hexadecimal is
    // 16, hence -16.
    QTest::newRow("-$10") << "-$10" << true << qint64(-16);
    QTest::newRow("+7") << "+7" << true << qint64(7);
    QTest::newRow("-5") << "-5" << true << qint64(-5);
    QTest::newRow("max") << "9223372036854775807" << true << std::numeric_limits<qint64>::max();
    QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
    // Hexadecimal digits may fill all 64 bits, sign bit included, so sixteen F read as -1. Decimal
    // text has to stay within the signed range, as the "max + 1" row shows.
    QTest::newRow("16 hex digits") << "$FFFFFFFFFFFFFFFF" << true << qint64(-1);
    QTest::newRow("1a") << "1a" << false << qint64(0);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("sign only") << "-" << false << qint64(0);
    QTest::newRow("$ only") << "$" << false << qint64(0);
    QTest::newRow("0x only") << "0x" << false << qint64(0);
    QTest::newRow("max + 1") << "9223372036854775808" << false << qint64(0);
    QTest::newRow("min - 1") << "-9223372036854775809" << false << qint64(0);
    QTest::newRow("far beyond") << "99999999999999999999999" << false << qint64(0);
    // This is 2 to the power of 64, one bit more than the result can hold.
    QTest::newRow("17 hex digits") << "$10000000000000000" << false << qint64(0);
    // Blanks are not trimmed, so a caller has to strip them first; in an answer the splitter does
    // that.
    QTest::newRow("blank before") << " 1" << false << qint64(0);
    QTest::newRow("blank after") << "1 " << false << qint64(0);
    QTest::newRow("two signs") << "--1" << false << qint64(0);
    QTest::newRow("fraction") << "1.0" << false << qint64(0);
    // Only one prefix is taken. After the $ the x is no hex digit, so the text fails.
    QTest::newRow("$ then 0x") << "$0x1" << false << qint64(0);
}

void TstSearchParse::wholeNumber() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(qint64, value);
    qint64 v = 0;
    QCOMPARE(IsWholeNumber(text, &v), ok);
    // What a refused text leaves in v is deliberately left open, so callers should look at the
    // result first.
    if (ok) QCOMPARE(v, value);
}

// Each row starts from the valid set and alters one field, so a refusal can be traced to that
// field. The texts skip the splitter and reach AddEx as written.
void TstSearchParse::addEx_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ver");
    QTest::addColumn<bool>("accepted");
    const QString ip = "192.168.0.7", mac = "001122AABBCC", name = "node1", ver = "1";
    QTest::newRow("valid") << ip << mac << name << ver << true;
    // The MAC has to be exactly twelve hex digits without separators, in either letter case.
    QTest::newRow("MAC with colons") << ip << "00:11:22:AA:BB:CC" << name << ver << false;
    QTest::newRow("MAC lower case") << ip << "001122aabbcc" << name << ver << true;
    QTest::newRow("MAC 11 digits") << ip << "001122AABBC" << name << ver << false;
    QTest::newRow("MAC 13 digits") << ip << "001122AABBCC0" << name << ver << false;
    QTest::newRow("MAC not hex") << ip << "001122AABBCG" << name << ver << false;
    QTest::newRow("IP 256") << "192.168.1.256" << mac << name << ver << false;
    // Leading zeros do not matter to the range check: 001 and 010 both lie within 0 to 255.
    QTest::newRow("IP leading zeros") << "192.168.001.010" << mac << name << ver << true;
    QTest::newRow("IP three parts") << "192.168.1" << mac << name << ver << false;
    QTest::newRow("IP five parts") << "192.168.1.2.3" << mac << name << ver << false;
    QTest::newRow("IP trailing dot") << "192.168.1.2." << mac << name << ver << false;
    QTest::newRow("IP empty part") << "192..1.2" << mac << name << ver << false;
    // -1 passes as a whole number but falls below the range of an address part.
    QTest::newRow("IP negative part") << "192.168.-1.2" << mac << name << ver << false;
    // The parts take the same hexadecimal prefixes as IsWholeNumber: $C0 is 192 and x7 is 7.
    QTest::newRow("IP hex part") << "$C0.168.0.x7" << mac << name << ver << true;
    // The blank parts 192 from 168 as a dot would, which makes the required four parts.
    QTest::newRow("IP blank ends a part") << "192 168.0.7" << mac << name << ver << true;
    // There are four parts here, so it is the letters that get it refused, not the count.
    QTest::newRow("IP letters") << "host.example.com.1" << mac << name << ver << false;
    QTest::newRow("IP empty") << "" << mac << name << ver << false;
    QTest::newRow("fourth field 01") << ip << mac << name << "01" << true;
    QTest::newRow("fourth field 1a") << ip << mac << name << "1a" << false;
    QTest::newRow("fourth field $1A") << ip << mac << name << "$1A" << true;
    QTest::newRow("fourth field empty") << ip << mac << name << "" << false;
    // An empty name is allowed, unlike an empty address or an empty fourth field.
    QTest::newRow("empty name") << ip << mac << "" << ver << true;
}

void TstSearchParse::addEx() {
    QFETCH(QString, ip);
    QFETCH(QString, mac);
    QFETCH(QString, name);
    QFETCH(QString, ver);
    QFETCH(bool, accepted);
    TDevices devs;
    // The peer's address differs from the device's own, so the checks below would notice if the
    // two were mixed up.
    TDevice *dev = devs.AddEx(ip, mac, name, ver, peer("10.0.0.9", 5000));
    QCOMPARE(dev != nullptr, accepted);
    QCOMPARE(devs.Count(), accepted ? 1 : 0);
    // Refused rows end here, as there is no device to look into.
    if (!dev) return;
    QCOMPARE(dev->DsIp(), ip);  // stored as written, leading zeros included
    QCOMPARE(dev->DsMac(), mac);
    QCOMPARE(dev->DsName(), name);
    QCOMPARE(dev->DsVer(), ver);
    QCOMPARE(dev->BindPeerIP(), QStringLiteral("10.0.0.9"));
    QCOMPARE(dev->BindPeerPort(), quint16(5000));
}

// These texts pass through splitting and validation together: an answer needs exactly four fields,
// and each must then satisfy AddEx. The name column matters only in accepted rows.
void TstSearchParse::answer_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");
    QTest::newRow("four fields") << "192.168.0.7,001122AABBCC,node1,1" << true << "node1";
    QTest::newRow("blanks around commas") << "192.168.0.7, 001122AABBCC ,node1,1" << true << "node1";
    QTest::newRow("trailing CR LF") << "192.168.0.7,001122AABBCC,node1,1\r\n" << true << "node1";
    QTest::newRow("three fields") << "192.168.0.7,001122AABBCC,node1" << false << "";
    QTest::newRow("five fields") << "192.168.0.7,001122AABBCC,node1,1,x" << false << "";
    QTest::newRow("unquoted blank in name") << "192.168.0.7,001122AABBCC,my node,1" << false << "";
    QTest::newRow("quoted name") << "192.168.0.7,001122AABBCC,\"my node, hall\",1" << true << "my node, hall";
    // The comma at the end still yields four fields, so the count is right and the empty fourth
    // field causes the refusal.
    QTest::newRow("trailing comma") << "192.168.0.7,001122AABBCC,node1," << false << "";
    QTest::newRow("empty name") << "192.168.0.7,001122AABBCC,,1" << true << "";
    QTest::newRow("search word") << "NET-IO" << false << "";
    QTest::newRow("MAC with colons") << "192.168.0.7,00:11:22:AA:BB:CC,node1,1" << false << "";
    QTest::newRow("IP 256") << "192.168.0.256,001122AABBCC,node1,1" << false << "";
    QTest::newRow("fourth field $1A") << "192.168.0.7,001122AABBCC,node1,$1A" << true << "node1";
    QTest::newRow("fourth field 1a") << "192.168.0.7,001122AABBCC,node1,1a" << false << "";
    QTest::newRow("ERR answer") << "ERR,busy" << false << "";
}

void TstSearchParse::answer() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    QFETCH(QString, name);
    TDevices devs;
    TMultiOrderParse parser(QStringLiteral("NET-IO"));
    TDevice *dev = parser.AddNewDev(devs, text, peer("10.0.0.9", 48899));
    QCOMPARE(dev != nullptr, accepted);
    QCOMPARE(devs.Count(), accepted ? 1 : 0);
    if (dev) QCOMPARE(dev->DsName(), name);
}

void TstSearchParse::searchOrderSendsWordUnchanged() {
    QCOMPARE(TSearchOrder::EncodeToSend(QStringLiteral("NET-IO")), QStringLiteral("NET-IO"));
    // Blanks at both ends must survive, so a search word is never trimmed on its way out.
    QCOMPARE(TSearchOrder::EncodeToSend(QStringLiteral(" a b ")), QStringLiteral(" a b "));
}

// Follows one transceiver through a chain of answers; each step relies on the devices and counts
// left by the steps before it.
void TstSearchParse::oneDevicePerSource() {
    TUdpTrx trx;
    QList<TDevice *> reported;
    trx.RegisterOnNewDev(this, [&](TDevice *d) { reported << d; });
    const QByteArray answer = "192.168.0.7,001122AABBCC,node1,1";

    trx.DoUDPRead(answer, peer("192.168.0.7", 48899));
    trx.DoUDPRead(answer, peer("192.168.0.7", 48899));
    QCOMPARE(reported.size(), 1);
    QCOMPARE(reported[0]->DsName(), QStringLiteral("node1"));

    // A repeated source is recognised even when it now says something else.
    trx.DoUDPRead("192.168.0.8,001122AABBCD,other,2", peer("192.168.0.7", 48899));
    // Address, MAC and name all differ here, yet the peer's IP and port alone decide, and the
    // known device is not reported again.
    QCOMPARE(reported.size(), 1);

    // The same controller from another source port is another device.
    trx.DoUDPRead(answer, peer("192.168.0.7", 48900));
    QCOMPARE(reported.size(), 2);
    QCOMPARE(trx.Devices().Count(), 2);
    QCOMPARE(trx.Devices().GetDevByPeer(peer("192.168.0.7", 48900)), reported[1]);

    // What is not an answer changes nothing.
    trx.DoUDPRead("NET-IO", peer("192.168.0.9", 48899));
    // Three fields are one too few, so this source stays unknown although its text looks almost
    // right.
    trx.DoUDPRead("192.168.0.9,001122AABBCC,node1", peer("192.168.0.9", 48899));
    QCOMPARE(reported.size(), 2);
    QCOMPARE(trx.Devices().Count(), 2);

    // After the list is emptied the same answer is new again.
    reported.clear();
    // Known sources are remembered in this list only, so emptying it is enough to have them
    // reported anew.
    trx.Devices().Clear();
    trx.DoUDPRead(answer, peer("192.168.0.7", 48899));
    QCOMPARE(reported.size(), 1);

    // A later registration replaces the earlier one.
    int second = 0;
    trx.RegisterOnNewDev(this, [&](TDevice *) { ++second; });
    trx.DoUDPRead(answer, peer("192.168.0.10", 48899));
    // Still the 1 from the step before: the new device went to the second callback alone.
    QCOMPARE(reported.size(), 1);
    QCOMPARE(second, 1);
}

void TstSearchParse::setTrxParam() {
    TUdpTrx trx;
    QCOMPARE(trx.sSearchWord(), QStringLiteral("NET-IO"));
    QCOMPARE(trx.iSearchPort(), quint16(48899));
    // A null parameter block is allowed and leaves the current settings alone.
    trx.SetTrxParam(nullptr);
    QCOMPARE(trx.sSearchWord(), QStringLiteral("NET-IO"));
    TrUdpTrxParam p{QStringLiteral("FIND-ME"), 4464, 1};
    trx.SetTrxParam(&p);
    QCOMPARE(trx.sSearchWord(), QStringLiteral("FIND-ME"));
    QCOMPARE(trx.iSearchPort(), quint16(4464));
}

QTEST_GUILESS_MAIN(TstSearchParse)
#include "tst_search_parse.moc"
