/*
 * Checks the link layer's small rules, most of them as tables of input and expected result run
 * against plain functions. Optional results and enums travel through the tables as int, with -1
 * for no value. Only the block test depends on time: it lets TBlockAssembler's own timer run in
 * the event loop. No test opens a port or a socket.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/process_state.h"
#include "link/block_assembler.h"
#include "link/boot_prompt.h"
#include "link/comm_ctrl.h"
#include "link/serial_settings.h"
#include "link/tcp_link.h"
#include "link/tcp_port_edit.h"

// The link's rules that need no peer: serial settings, the read interval, the
// bootloader's answers, the "TCPS端口" edit, socket error codes, blocks.
class TstLinkRules : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readInterval_data();
    void readInterval();
    void namesRoundTrip();
    void namesIgnoreCase_data();
    void namesIgnoreCase();
    void bootPrompt_data();
    void bootPrompt();
    void tcpPortKeys_data();
    void tcpPortKeys();
    void tcpPortText_data();
    void tcpPortText();
    void socketErrorCodes_data();
    void socketErrorCodes();
    void blocksEndBySilenceOrAtFullSize();
    void openFailureHints();
};

void TstLinkRules::readInterval_data() {
    QTest::addColumn<quint32>("baud");
    QTest::addColumn<int>("ms");  // -1: no interval, the port cannot open
    // Up to 57600 baud the interval is 600000 / baud with the fraction dropped: 9600 gives 62.5
    // and so 62, 57600 gives 10.
    QTest::newRow("9600") << 9600u << 62;
    QTest::newRow("1200") << 1200u << 500;
    QTest::newRow("300") << 300u << 2000;
    QTest::newRow("57600") << 57600u << 10;
    // Above 57600 the interval no longer follows the division, which would give 10 here, but is a
    // fixed 20 ms.
    QTest::newRow("57601") << 57601u << 20;
    QTest::newRow("115200") << 115200u << 20;
    // 300 is the lowest rate with an interval. Below it the result is empty, so a rate of 0 is
    // turned away as well and not divided by.
    QTest::newRow("299") << 299u << -1;
    QTest::newRow("100") << 100u << -1;
    QTest::newRow("0") << 0u << -1;
}

void TstLinkRules::readInterval() {
    QFETCH(quint32, baud);
    QFETCH(int, ms);
    const std::optional<int> got = readIntervalMs(baud);
    QCOMPARE(got.value_or(-1), ms);
}

void TstLinkRules::namesRoundTrip() {
    // The inner parentheses keep the commas of the list from being taken as separators of macro
    // arguments.
    QCOMPARE(parityNames(), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(byteSizeNames(), (QStringList{"_5", "_6", "_7", "_8"}));
    QCOMPARE(stopBitsNames(), (QStringList{"_1", "_1_5", "_2"}));
    // The loops cast 0, 1, 2 and so on to the enums, so they rely on values that start at 0
    // without gaps. A new enumerator needs a higher bound here and a new name in the list above.
    for (int i = 0; i < 5; ++i) QCOMPARE(parityFromName(parityName(TParity(i))), std::optional<TParity>(TParity(i)));
    for (int i = 0; i < 4; ++i)
        QCOMPARE(byteSizeFromName(byteSizeName(TByteSize(i))), std::optional<TByteSize>(TByteSize(i)));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(stopBitsFromName(stopBitsName(TStopBits(i))), std::optional<TStopBits>(TStopBits(i)));
}

void TstLinkRules::namesIgnoreCase_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("parity");  // -1: not a parity name
    QTest::newRow("NONE") << "NONE" << int(TParity::None);
    QTest::newRow("even") << "even" << int(TParity::Even);
    QTest::newRow("sPaCe") << "sPaCe" << int(TParity::Space);
    QTest::newRow("empty") << "" << -1;
    // Only the case is ignored. A shortened name or one with a trailing space is not accepted, so
    // callers have to trim the text themselves.
    QTest::newRow("N") << "N" << -1;
    QTest::newRow("None ") << "None " << -1;
}

void TstLinkRules::namesIgnoreCase() {
    QFETCH(QString, text);
    QFETCH(int, parity);
    const auto got = parityFromName(text);
    QCOMPARE(got ? int(*got) : -1, parity);
}

void TstLinkRules::bootPrompt_data() {
    QTest::addColumn<QByteArray>("block");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("mode");  // -1: unchanged
    // This is the only block here that gives both a reply and a new link mode; the confirmation
    // below gives a reply alone.
    QTest::newRow("menu") << QByteArray("Boot V1\r\n'F': update firmware\r\n'R': run\r\n") << QByteArray("F")
                          << int(TProcessState::LinkBootAnswered);
    // The same words without a line end get no reply, so a menu cut off in the middle is not
    // answered.
    QTest::newRow("menu without line end") << QByteArray("'F': update firmware") << QByteArray() << -1;
    QTest::newRow("confirmation") << QByteArray("Sure to update, 'Y' or 'N'\r\n>") << QByteArray("Y") << -1;
    QTest::newRow("C") << QByteArray("C") << QByteArray() << int(TProcessState::LinkXModem);
    // Only a block of exactly one C switches to the transfer. Two of them joined into one block,
    // as happens when they arrive close together and blocks end by silence, change nothing.
    QTest::newRow("CC") << QByteArray("CC") << QByteArray() << -1;
    QTest::newRow("other") << QByteArray("hello") << QByteArray() << -1;
}

void TstLinkRules::bootPrompt() {
    QFETCH(QByteArray, block);
    QFETCH(QByteArray, reply);
    QFETCH(int, mode);
    TBootPrompt prompt;
    const TBootPromptStep step = prompt.feed(block);
    QCOMPARE(step.reply, reply);
    // A step without a mode must leave the link mode as it is, so it is compared as -1 and not as
    // some default mode.
    QCOMPARE(step.linkMode ? int(*step.linkMode) : -1, mode);
}

void TstLinkRules::tcpPortKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("accepted");
    // Keys are character codes, so control combinations arrive as small numbers: 22 is Ctrl+V and
    // 24 is Ctrl+X. They need a rule of their own beside the digits.
    QTest::newRow("backspace") << 8 << true;
    QTest::newRow("enter") << 13 << true;
    QTest::newRow("ctrl+v") << 22 << true;
    QTest::newRow("ctrl+x") << 24 << true;
    QTest::newRow("ctrl+c") << 3 << false;
    QTest::newRow("0") << int('0') << true;
    QTest::newRow("9") << int('9') << true;
    QTest::newRow("a") << int('a') << false;
    // A minus cannot be typed, but Ctrl+V is accepted, so the text rules below still have to cope
    // with "-5".
    QTest::newRow("minus") << int('-') << false;
    QTest::newRow("space") << int(' ') << false;
}

void TstLinkRules::tcpPortKeys() {
    QFETCH(int, key);
    QFETCH(bool, accepted);
    QCOMPARE(tcpPortKeyAccepted(key), accepted);
}

void TstLinkRules::tcpPortText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("error");
    // 0 is a valid port and also the port reported with a refusal, so a caller must look at the
    // outcome before using the number.
    QTest::newRow("0 is taken") << "0" << int(TTcpPortChange::Taken) << 0 << QString();
    QTest::newRow("28899") << "28899" << int(TTcpPortChange::Taken) << 28899 << QString();
    QTest::newRow("65535") << "65535" << int(TTcpPortChange::Taken) << 65535 << QString();
    // A number outside 0 to 65535 is told apart from text that is no number: it comes without an
    // error text, while NotANumber brings a message quoting the input.
    QTest::newRow("65536") << "65536" << int(TTcpPortChange::OutOfRange) << 0 << QString();
    QTest::newRow("70000") << "70000" << int(TTcpPortChange::OutOfRange) << 0 << QString();
    QTest::newRow("pasted negative") << "-5" << int(TTcpPortChange::OutOfRange) << 0 << QString();
    QTest::newRow("empty while retyping") << "" << int(TTcpPortChange::NotANumber) << 0
                                          << "'' is not a valid integer value";
    QTest::newRow("pasted text") << "80a" << int(TTcpPortChange::NotANumber) << 0
                                 << "'80a' is not a valid integer value";
}

void TstLinkRules::tcpPortText() {
    QFETCH(QString, text);
    QFETCH(int, outcome);
    QFETCH(int, port);
    QFETCH(QString, error);
    const TTcpPortChange c = tcpPortFromText(text);
    QCOMPARE(int(c.outcome), outcome);
    QCOMPARE(int(c.port), port);
    QCOMPARE(c.error, error);
}

void TstLinkRules::socketErrorCodes_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("code");
    // The expected codes are the Winsock numbers for the same failures, for instance 10061 for a
    // refused connection, whatever platform the test runs on.
    QTest::newRow("refused") << int(QAbstractSocket::ConnectionRefusedError) << 10061;
    QTest::newRow("timed out") << int(QAbstractSocket::SocketTimeoutError) << 10060;
    QTest::newRow("remote closed") << int(QAbstractSocket::RemoteHostClosedError) << 10054;
    QTest::newRow("network") << int(QAbstractSocket::NetworkError) << 10065;
    QTest::newRow("address in use") << int(QAbstractSocket::AddressInUseError) << 10048;
    // An error without a Winsock counterpart in the mapping passes through unchanged; Qt's value
    // for the unknown error is -1.
    QTest::newRow("unknown keeps Qt's number") << int(QAbstractSocket::UnknownSocketError) << -1;
}

void TstLinkRules::socketErrorCodes() {
    QFETCH(int, error);
    QFETCH(int, code);
    QCOMPARE(TTcpLink::windowsErrorCode(QAbstractSocket::SocketError(error)), code);
}

void TstLinkRules::blocksEndBySilenceOrAtFullSize() {
    TBlockAssembler a;
    a.setSilenceMs(30);
    QSignalSpy blocks(&a, &TBlockAssembler::block);

    // 1500 bytes at once: a full block at once, the rest after the silence.
    a.feed(QByteArray(1500, 'x'));
    // Checked before the event loop runs, so the timer cannot have fired: this block was emitted
    // inside feed().
    QCOMPARE(blocks.count(), 1);
    QCOMPARE(blocks.at(0).at(0).toByteArray().size(), 1024);
    // QTRY_COMPARE runs the event loop while it waits, which lets the silence timer fire. The rest
    // is 1500 - 1024 = 476 bytes.
    QTRY_COMPARE(blocks.count(), 2);
    QCOMPARE(blocks.at(1).at(0).toByteArray().size(), 476);

    // Pieces that keep arriving within the silence make one block.
    blocks.clear();
    // The pieces come at 0, 50 and 100 ms, so a silence of a second leaves a slow machine plenty
    // of room before the block would be cut. It is still well inside the five seconds QTRY_COMPARE
    // waits by default.
    a.setSilenceMs(1000);
    a.feed("ab");
    // Passing the assembler as context ties the call to its lifetime: if the test ends early and
    // the local object is gone, the lambda does not run.
    QTimer::singleShot(50, &a, [&a] { a.feed("cd"); });
    QTimer::singleShot(100, &a, [&a] { a.feed("ef"); });
    QTRY_COMPARE(blocks.count(), 1);
    QCOMPARE(blocks.at(0).at(0).toByteArray(), QByteArray("abcdef"));

    // A reset drops what is pending.
    blocks.clear();
    a.feed("lost");
    // No event loop runs between the two feeds, so "lost" is surely still pending when the reset
    // comes.
    a.reset();
    a.feed("kept");
    QTRY_COMPARE(blocks.count(), 1);
    QCOMPARE(blocks.at(0).at(0).toByteArray(), QByteArray("kept"));
}

void TstLinkRules::openFailureHints() {
    // Root opens any port, so the permission case cannot be met for real in CI.
    const QString denied = TCommCtrl::openFailureHint(QSerialPort::PermissionError, "Permission denied");
    // Only the two essential parts are checked, the group that grants access to serial ports and
    // the system's own text; the wording around them may change.
    QVERIFY2(denied.contains("dialout") && denied.contains("Permission denied"), qPrintable(denied));
    QCOMPARE(TCommCtrl::openFailureHint(QSerialPort::DeviceNotFoundError, "No such file or directory"),
             "No such port: No such file or directory");
    // Errors without a hint of their own keep the system's text as it is.
    QCOMPARE(TCommCtrl::openFailureHint(QSerialPort::OpenError, "Device or resource busy"), "Device or resource busy");
}

QTEST_GUILESS_MAIN(TstLinkRules)
#include "tst_link_rules.moc"
