/*
 * Runs one table of texts through readIpv4Text() and parseIpv4(). Status and exactness are
 * separate results: a text can read as Ok and still not be an exact address. Only an exact text
 * may give an address, and ipv4Text() must turn that address back into the canonical form.
 */
#include <QTest>

#include "base/ipv4_text.h"

// One reading of dotted IPv4 texts for the link, the web page and the grid.
class TstIpv4Text : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void read_data();
    void read();
};

void TstIpv4Text::read_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("exact");  // canonical text of an exact address, else empty
    using T = TIpv4Text;
    QTest::newRow("plain") << "192.168.1.10" << int(T::Ok) << "192.168.1.10";
    QTest::newRow("zeros kept") << "192.168.001.010" << int(T::Ok) << "192.168.1.10";
    // Leading zeros don't mean octal: 008 is 8 and 0255 is 255.
    QTest::newRow("08 and 09") << "010.008.009.0255" << int(T::Ok) << "10.8.9.255";
    QTest::newRow("blanks around") << "  10.0.0.1\t" << int(T::Ok) << "10.0.0.1";
    // From here to "five fields" the status is Ok, but the text is not exact and parseIpv4() must
    // refuse it.
    QTest::newRow("blank inside") << "10.0.0. 1" << int(T::Ok) << "";
    QTest::newRow("blanks as dots") << "10 0 0 7" << int(T::Ok) << "";
    QTest::newRow("above 255") << "192.168.1.300" << int(T::Ok) << "";
    QTest::newRow("signed") << "+10.0.0.1" << int(T::Ok) << "";
    QTest::newRow("five fields") << "8.8.4.4.9" << int(T::Ok) << "";
    QTest::newRow("three fields") << "192.168.1" << int(T::TooFewFields) << "";
    QTest::newRow("empty") << "" << int(T::TooFewFields) << "";
    QTest::newRow("short form") << "127.1" << int(T::TooFewFields) << "";
    // The last dot opens a fourth, empty field, so the count is right and the number is missing.
    QTest::newRow("trailing dot") << "10.0.0." << int(T::NotANumber) << "";
    QTest::newRow("hexadecimal") << "0x0A.0.0.1" << int(T::NotANumber) << "";
    QTest::newRow("letter") << "192.168.1.x" << int(T::NotANumber) << "";
}

void TstIpv4Text::read() {
    QFETCH(QString, text);
    QFETCH(int, status);
    QFETCH(QString, exact);
    const TIpv4Text r = readIpv4Text(text);
    QCOMPARE(int(r.status), status);
    QCOMPARE(r.exact, !exact.isEmpty());
    const auto address = parseIpv4(text);
    QCOMPARE(address.has_value(), !exact.isEmpty());
    if (address) QCOMPARE(ipv4Text(*address), exact);
}

QTEST_GUILESS_MAIN(TstIpv4Text)
#include "tst_ipv4_text.moc"
