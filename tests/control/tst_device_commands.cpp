/*
 * Checks the byte frames, the web address and the device number that a user's input is turned
 * into. The table tests come in pairs: a _data method fills rows, and the method without that
 * suffix runs once per row and fetches the columns by name. Frames are compared as upper-case hex
 * text, so a mismatch shows the differing byte. The field tests drive a TDevAddrField and read the
 * result back from the shared processState() it was built with, while signal spies count warnings
 * and requests to the view.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/process_state.h"
#include "control/device_address_field.h"
#include "control/device_commands.h"

using namespace DeviceCommands;

class TstDeviceCommands : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest calls this before each test function and again for each data row, so an address left
    // in the shared state by one test cannot satisfy a check in the next.
    void init() { processState().reset(); }
    void commandFrames_data();
    void commandFrames();
    void clockFrame_data();
    void clockFrame();
    void webPage_data();
    void webPage();
    void addressParse_data();
    void addressParse();
    void addressFieldSetsCurrentAddress();
    void lookupKeyReturnsToEdit();
    void lookupSelection();
};

void TstDeviceCommands::commandFrames_data() {
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("frame");
    // Six bytes without a checksum: device, function 06, register 00B3 with the high byte first,
    // then the command as a 16-bit value, 0001 or 0002.
    QTest::newRow("restart") << 1 << int(CmdRestart) << QByteArray("01 06 00 B3 00 01");
    QTest::newRow("restore defaults") << 1 << int(CmdRestoreDefaults) << QByteArray("01 06 00 B3 00 02");
    // 253 is the highest address the parser accepts; it has to survive the narrowing to quint8 as
    // FD.
    QTest::newRow("device 253") << 253 << int(CmdRestart) << QByteArray("FD 06 00 B3 00 01");
}

void TstDeviceCommands::commandFrames() {
    QFETCH(int, dev);
    QFETCH(int, code);
    QFETCH(QByteArray, frame);
    QCOMPARE(commandFrame(quint8(dev), TCommandCode(code)).toHex(' ').toUpper(), frame);
}

void TstDeviceCommands::clockFrame_data() {
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QByteArray>("frame");
    // After the header (function 10, start register 006A, 4 registers, 8 bytes) the date and time
    // are binary-coded decimal: 2019 becomes 19, not hex 13. The last register is the weekday
    // counted from Monday as 1, so Sunday is 7 and a count giving it 0 would fail here.
    QTest::newRow("Sunday 2019-03-24 09:05:07")
        << QDateTime(QDate(2019, 3, 24), QTime(9, 5, 7))
        << QByteArray("01 10 00 6A 00 04 08 19 03 24 09 05 07 00 07");
    QTest::newRow("Wednesday 2019-03-27") << QDateTime(QDate(2019, 3, 27), QTime(9, 5, 7))
                                          << QByteArray("01 10 00 6A 00 04 08 19 03 27 09 05 07 00 03");
    QTest::newRow("Monday, end of a year") << QDateTime(QDate(2029, 12, 31), QTime(23, 59, 58))
                                           << QByteArray("01 10 00 6A 00 04 08 29 12 31 23 59 58 00 01");
    // Midnight in the year 2000 keeps its zero bytes, so the data stays 8 bytes long; Saturday
    // gives 6.
    QTest::newRow("Saturday 2000-01-01 midnight") << QDateTime(QDate(2000, 1, 1), QTime(0, 0, 0))
                                                  << QByteArray("01 10 00 6A 00 04 08 00 01 01 00 00 00 00 06");
}

void TstDeviceCommands::clockFrame() {
    QFETCH(QDateTime, when);
    QFETCH(QByteArray, frame);
    // The namespace has to be written out: inside the class, the test method clockFrame() hides
    // the free function despite the using directive.
    QCOMPARE(DeviceCommands::clockFrame(1, when).toHex(' ').toUpper(), frame);
}

void TstDeviceCommands::webPage_data() {
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("url");  // empty: refused
    QTest::newRow("picked device") << "192.168.1.50" << "http://192.168.1.50";
    QTest::newRow("none picked") << "" << "";
    QTest::newRow("three fields") << "192.168.1" << "";
    QTest::newRow("field above 255") << "192.168.1.300" << "";
    QTest::newRow("host name") << "controller.local" << "";
    QTest::newRow("trailing path") << "10.0.0.1/admin" << "";
    QTest::newRow("blank inside") << "10.0.0. 1" << "";
    // Zeros kept by the controller are decimal, and the browser gets none.
    QTest::newRow("zeros kept") << "192.168.001.010" << "http://192.168.1.10";
    // An octal reading would reject 008 and 009 and turn 010 into 8; the decimal one gives 10, 8,
    // 9 and 0.
    QTest::newRow("08 and 09") << "010.008.009.000" << "http://10.8.9.0";
    QTest::newRow("hexadecimal field") << "0x0A.0.0.1" << "";
}

void TstDeviceCommands::webPage() {
    QFETCH(QString, ip);
    QFETCH(QString, url);
    const TWebPageTarget t = webPageTarget(ip);
    QCOMPARE(t.url, url);
    // Success and a non-empty url must go together in both directions, and a refusal must also
    // bring an error text.
    QCOMPARE(t.ok(), !url.isEmpty());
    if (!t.ok()) QVERIFY(!t.error.isEmpty());
}

void TstDeviceCommands::addressParse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("warns");
    QTest::newRow("empty") << "" << 0 << false;
    QTest::newRow("1") << "1" << 1 << false;
    QTest::newRow("253") << "253" << 253 << false;
    QTest::newRow("254 refused") << "254" << 0 << true;
    QTest::newRow("300 refused") << "300" << 0 << true;
    // Digits count only at the start: "12ab" gives 12, while "ab12" has none there and yields 0
    // without a warning.
    QTest::newRow("leading digits") << "12ab" << 12 << false;
    QTest::newRow("no leading digits") << "ab12" << 0 << false;
    QTest::newRow("negative") << "-5" << 0 << true;
    // Too long for a 64-bit integer; it must be reported as out of range, not wrap round to a
    // number that looks valid.
    QTest::newRow("huge") << "99999999999999999999999" << 0 << true;
    // Zero lies outside 1-253 but does not warn, because it gives the same "no device" address as
    // an empty field.
    QTest::newRow("0") << "0" << 0 << false;
}

void TstDeviceCommands::addressParse() {
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(bool, warns);
    const TDevAddrParse p = parseDeviceAddress(text);
    QCOMPARE(p.address, address);
    QCOMPARE(p.outOfRange, warns);
}

void TstDeviceCommands::addressFieldSetsCurrentAddress() {
    TDevAddrField field(processState());
    QSignalSpy warnings(&field, &TDevAddrField::warning);

    field.cxTextEditUartPropertiesChange(QStringLiteral("12"));
    QCOMPARE(processState().currentDevId(), 12);
    QCOMPARE(warnings.count(), 0);

    // Out of range: warned, and no request is built for a device nobody chose.
    field.cxTextEditUartPropertiesChange(QStringLiteral("300"));
    QCOMPARE(processState().currentDevId(), 0);
    QCOMPARE(warnings.count(), 1);
    QCOMPARE(warnings[0][0].toString(), QStringLiteral("输入的数字超出了范围（1-253）！"));
    // The refused text stays in the field; only the address falls back to 0.
    QCOMPARE(field.text(), QStringLiteral("300"));

    field.cxTextEditUartPropertiesChange(QStringLiteral("7"));
    QCOMPARE(processState().currentDevId(), 7);
    // Clearing the field: address 0, no warning.
    field.cxTextEditUartPropertiesChange(QString());
    QCOMPARE(processState().currentDevId(), 0);
    QCOMPARE(warnings.count(), 1);
}

void TstDeviceCommands::lookupKeyReturnsToEdit() {
    TDevAddrField field(processState());
    QSignalSpy cleared(&field, &TDevAddrField::searchResultsCleared);
    QSignalSpy focus(&field, &TDevAddrField::focusEditRequested);
    field.showLookup();
    field.setCounterText(QStringLiteral("3"));
    QVERIFY(field.lookupShown());

    // One digit key makes the whole return trip: the lookup closes, the counter goes back to 0,
    // the digit lands in the edit text and becomes the address, and the view is asked once each to
    // clear the results and focus the edit.
    field.cxLookupUartSearchKeyPress(u'9');
    QVERIFY(!field.lookupShown());
    QCOMPARE(field.counterText(), QStringLiteral("0"));
    QCOMPARE(field.text(), QStringLiteral("9"));
    QCOMPARE(processState().currentDevId(), 9);
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(focus.count(), 1);

    // A key that is no digit leaves the text as it was.
    field.showLookup();
    field.cxLookupUartSearchKeyPress(u'x');
    QVERIFY(!field.lookupShown());
    QCOMPARE(field.text(), QStringLiteral("9"));
}

void TstDeviceCommands::lookupSelection() {
    TDevAddrField field(processState());
    field.cxLookupUartSearchPropertiesChange(QStringLiteral("17"));
    QCOMPARE(processState().currentDevId(), 17);
    field.cxLookupUartSearchPropertiesChange(QStringLiteral("17 (TR8)"));
    QCOMPARE(processState().currentDevId(), 17);
    field.cxLookupUartSearchPropertiesChange(QStringLiteral("5"));
    QCOMPARE(processState().currentDevId(), 5);
}

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below it
// is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstDeviceCommands)
#include "tst_device_commands.moc"
