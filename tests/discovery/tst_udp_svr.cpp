// The UDP server on loopback addresses: bindings, sends, receives, their log
// lines, and the warning about a port that another program holds.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QNetworkDatagram>
#include <QProcess>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QtTest>

#include <unistd.h>

#include "base/log_model.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "discovery/udp_platform.h"
#include "discovery/udp_svr.h"
#include "discovery/udp_trx.h"
#include "log_lines.h"
#include "support/free_port.h"

// Lets a QVariant carry the binding, so receiveLineType() can take it out of the signal spy. The
// macro specialises a Qt template and therefore has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(TUdpBinding)

namespace {

const QString kLo1 = QStringLiteral("127.0.0.1");
const QString kLo2 = QStringLiteral("127.0.0.2");

// A test peer on 127.0.0.1 standing in for a controller.
struct Peer {
    QUdpSocket socket;
    // Port 0 lets the system choose a free port, which port() then reads back.
    Peer() { socket.bind(QHostAddress(kLo1), 0); }
    quint16 port() const { return socket.localPort(); }
    // The parameter is the destination port and hides the member port(), which is the peer's own.
    void sendTo(quint16 port, const QByteArray &bytes) { socket.writeDatagram(bytes, QHostAddress(kLo1), port); }
    // Datagrams received within `ms` (or until `count` came).
    QList<QNetworkDatagram> receive(int count, int ms = 3000) {
        // May return more than `count`, because the inner loop empties the socket, and fewer or
        // none when time runs out. Asking for one more than expected makes it wait the full time,
        // which shows that nothing extra was sent.
        QList<QNetworkDatagram> got;
        QDeadlineTimer deadline(ms);
        while (got.size() < count && !deadline.hasExpired()) {
            // Looks for waiting datagrams first, so one that has already come in is taken without
            // a wait. A timeout or socket error ends the loop with what has been collected.
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(int(deadline.remainingTime()))) break;
            while (socket.hasPendingDatagrams()) got << socket.receiveDatagram();
        }
        return got;
    }
};

// A server on the given addresses, logging into `log`.
struct Server {
    // Declared before the server and so destroyed after it; the console never outlives the model
    // it writes to.
    TLogModel log;
    TUdpSvr svr;
    explicit Server(const QStringList &addresses, bool console = true) {
        // The list is captured by value and stays fixed. Tests that change the addresses midway
        // build their server by hand and capture by reference.
        svr.SetAddressSource([addresses] { return addresses; });
        if (console) svr.CreatLogCtrl(&log);
    }
};

// A message's head stands on the line just above its text. For -1 (not found) or 0 the result is
// empty, so a failed look-up fails a comparison instead of reading outside the log.
QString headOf(const TLogModel &log, int messageIndex) { return messageIndex > 0 ? log.lineText(messageIndex - 1) : QString(); }

// Searches from the newest line back. Continuation lines are skipped, so an entry of several lines
// is compared as a whole and found at its first line, the index headOf() needs.
int lastIndexOf(const TLogModel &log, int kind, const QString &text) {
    for (int i = log.lineCount() - 1; i >= 0; --i)
        if (log.lineStyle(i).kind == kind && !log.continuesEntry(i) && log.entryText(i) == text) return i;
    return -1;
}

}  // namespace

// Runs the server with real sockets and checks it from three sides: what a peer receives, what the
// signal carries and what the console logs. Tests that bind take a fresh port from freeUdpPort(),
// so they do not depend on a fixed one being free.
class TstUdpSvr : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this before each test and each data row, so none depends on how an earlier one
    // left the switch.
    void init() { setStreamSwitch(true); }
    void sendIsLoggedWithWriterName();
    void receiveLineType_data();
    void receiveLineType();
    void longDatagramIsCut();
    void sendThroughBindings_data();
    void sendThroughBindings();
    void unchangedAddressesNeitherRebindNorLog();
    void emptyAddressListKeepsBindings();
    void portHeldByAnotherProgram_data();
    void portHeldByAnotherProgram();
    void bindFailureIsSilent();
    void onlyABlockedBindIsRefused_data();
    void onlyABlockedBindIsRefused();
    void searchBroadcastsFromEveryBinding();
    void transceiverOverLoopback();
    void consoleIsReplaced();
};

void TstUdpSvr::sendIsLoggedWithWriterName() {
    const quint16 port = freeUdpPort();
    Server s({kLo1});
    QVERIFY(s.svr.F5Bindings(port));
    QVERIFY(s.svr.Active());
    Peer peer;
    s.svr.SendStrTo(kLo1, peer.port(), QStringLiteral("hello"), 0);
    const auto got = peer.receive(1);
    QCOMPARE(got.size(), 1);
    QCOMPARE(got[0].data(), QByteArray("hello"));
    // The datagram leaves from the bound port itself, so a controller that answers its sender
    // reaches the server.
    QCOMPARE(got[0].senderPort(), int(port));

    const int i = lastIndexOf(s.log, ltTx, QStringLiteral("hello"));
    // Above 0 rather than at least 0, since the head has to fit on the line before.
    QVERIFY(i > 0);
    const QString head = headOf(s.log, i);
    QVERIFY2(head.startsWith(QStringLiteral(">[Tx ->][127.0.0.1:%1 -> 127.0.0.1:%2][").arg(port).arg(peer.port())), qPrintable(head));
    QVERIFY2(head.endsWith(QLatin1String("[Asc]")), qPrintable(head));
}

// Only a datagram whose first three bytes are ERR in capitals counts as an error. Other letter
// case, a blank in front or a shorter text makes it an ordinary answer.
void TstUdpSvr::receiveLineType_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("kind");
    QTest::newRow("ERR") << QByteArray("ERR busy") << int(ltRxErr);
    QTest::newRow("ERR alone") << QByteArray("ERR") << int(ltRxErr);
    QTest::newRow("err") << QByteArray("err busy") << int(ltRxOk);
    QTest::newRow("Err") << QByteArray("Err busy") << int(ltRxOk);
    QTest::newRow("ER") << QByteArray("ER") << int(ltRxOk);
    QTest::newRow("blank then ERR") << QByteArray(" ERR") << int(ltRxOk);
    QTest::newRow("answer") << QByteArray("192.168.0.7,001122AABBCC,node1,1") << int(ltRxOk);
    // An empty datagram is not ignored: it is still reported by the signal and logged.
    QTest::newRow("empty") << QByteArray() << int(ltRxOk);
}

void TstUdpSvr::receiveLineType() {
    QFETCH(QByteArray, datagram);
    QFETCH(int, kind);
    const quint16 port = freeUdpPort();
    Server s({kLo1});
    QVERIFY(s.svr.F5Bindings(port));
    QSignalSpy spy(&s.svr, &TUdpSvr::OnUDPRead);
    Peer peer;
    peer.sendTo(port, datagram);
    // Waiting runs the event loop, which the server needs to read its socket.
    QVERIFY(spy.wait(3000));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy[0][0].toByteArray(), datagram);
    const auto b = spy[0][1].value<TUdpBinding>();
    QCOMPARE(b.IP, kLo1);
    QCOMPARE(b.Port, port);
    QCOMPARE(b.PeerIP, kLo1);
    QCOMPARE(b.PeerPort, peer.port());

    // Searching by kind as well as text makes this the real check of the row: a line logged as the
    // other kind is not found and gives -1.
    const int i = lastIndexOf(s.log, kind, QString::fromLatin1(datagram));
    QVERIFY(i > 0);
    const QString head = headOf(s.log, i);
    // The server's own end comes first in received lines too; only the arrow turns round.
    QVERIFY2(head.startsWith(QStringLiteral(">[Rx <-][127.0.0.1:%1 <- 127.0.0.1:%2][").arg(port).arg(peer.port())), qPrintable(head));
    QVERIFY2(head.endsWith(QLatin1String("[Asc]")), qPrintable(head));
}

void TstUdpSvr::longDatagramIsCut() {
    const quint16 port = freeUdpPort();
    Server s({kLo1});
    QVERIFY(s.svr.F5Bindings(port));
    QSignalSpy spy(&s.svr, &TUdpSvr::OnUDPRead);
    Peer peer;
    // Has to be longer than ReceiveBufferSize, or left() below would return all of it and the test
    // would show no cut.
    const QByteArray big(10000, 'A');
    peer.sendTo(port, big);
    peer.sendTo(port, "after");
    QTRY_COMPARE(spy.size(), 2);
    QCOMPARE(spy[0][0].toByteArray(), big.left(TUdpSvr::ReceiveBufferSize));
    // The cut-off rest is dropped: the second signal carries the next datagram, not the tail of
    // the long one.
    QCOMPARE(spy[1][0].toByteArray(), QByteArray("after"));
}

// With two bindings the valid indexes are 0 and 1. Any other value, negative or too large, means
// sending through all of them; 2 tests the edge.
void TstUdpSvr::sendThroughBindings_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("sources");
    QTest::newRow("first") << 0 << QStringList{kLo1};
    QTest::newRow("second") << 1 << QStringList{kLo2};
    QTest::newRow("all (-1)") << -1 << QStringList{kLo1, kLo2};
    QTest::newRow("out of range (5)") << 5 << QStringList{kLo1, kLo2};
    QTest::newRow("just out of range (2)") << 2 << QStringList{kLo1, kLo2};
}

void TstUdpSvr::sendThroughBindings() {
    QFETCH(int, index);
    QFETCH(QStringList, sources);
    const quint16 port = freeUdpPort();
    Server s({kLo1, kLo2});
    QVERIFY(s.svr.F5Bindings(port));
    QCOMPARE(s.svr.BindingCount(), 2);
    QCOMPARE(s.svr.Binding(1).IP, kLo2);
    QCOMPARE(s.svr.Binding(1).index, 1);
    Peer peer;
    s.svr.SendBufTo(kLo1, peer.port(), "x", index);
    const auto got = peer.receive(sources.size() + 1, 500);  // waits to see that nothing more comes
    QStringList from;
    for (const auto &d : got) {
        // Going through the IPv4 form gives plain dotted text even if the socket reports the
        // sender as an IPv4-mapped IPv6 address.
        from << QHostAddress(d.senderAddress().toIPv4Address()).toString();
        QCOMPARE(d.senderPort(), int(port));
    }
    // The order of arrival across two sockets is not fixed, while the expected list is sorted.
    from.sort();
    QCOMPARE(from, sources);
    QCOMPARE(countMessages(s.log, ltTx, QStringLiteral("x")), sources.size());
}

void TstUdpSvr::unchangedAddressesNeitherRebindNorLog() {
    const quint16 port = freeUdpPort();
    QStringList addresses{kLo1};
    TLogModel log;
    TUdpSvr svr;
    // Captured by reference, so a change to the list takes effect at the next F5Bindings().
    svr.SetAddressSource([&addresses] { return addresses; });
    svr.CreatLogCtrl(&log);

    QVERIFY(svr.F5Bindings(port));
    QCOMPARE(countMessages(log, ltHint, QStringLiteral("Local IP:\r\n127.0.0.1\r\n\r\n")), 1);
    // The socket pointer marks this binding; finding the same one after the second call shows that
    // the socket was kept and not reopened.
    QUdpSocket *first = svr.Binding(0).socket;

    QVERIFY(svr.F5Bindings(port));
    QCOMPARE(countMessagesStartingWith(log, ltHint, QStringLiteral("Local IP:")), 1);
    QCOMPARE(svr.Binding(0).socket, first);

    // A new address rebinds and tells the operator again.
    addresses << kLo2;
    QVERIFY(svr.F5Bindings(port));
    QCOMPARE(countMessages(log, ltHint, QStringLiteral("Local IP:\r\n127.0.0.1\r\n127.0.0.2\r\n\r\n")), 1);
    QCOMPARE(svr.BindingCount(), 2);

    // So does another port.
    const quint16 other = freeUdpPort();
    QVERIFY(svr.F5Bindings(other));
    // One hint each for the first bind, the added address and the new port. The call with nothing
    // changed added none.
    QCOMPARE(countMessagesStartingWith(log, ltHint, QStringLiteral("Local IP:")), 3);
    QCOMPARE(svr.Binding(0).Port, other);
}

// An empty list, as when the network is briefly gone, does not count as a change: the call still
// succeeds and the one binding stays open.
void TstUdpSvr::emptyAddressListKeepsBindings() {
    const quint16 port = freeUdpPort();
    QStringList addresses{kLo1};
    TLogModel log;
    TUdpSvr svr;
    svr.SetAddressSource([&addresses] { return addresses; });
    svr.CreatLogCtrl(&log);
    QVERIFY(svr.F5Bindings(port));
    addresses.clear();
    QVERIFY(svr.F5Bindings(port));
    QVERIFY(svr.Active());
    QCOMPARE(svr.BindingCount(), 1);
    QCOMPARE(countMessagesStartingWith(log, ltHint, QStringLiteral("Local IP:")), 1);
}

void TstUdpSvr::portHeldByAnotherProgram_data() {
    QTest::addColumn<bool>("childProcess");
    QTest::newRow("socket of this process") << false;
    QTest::newRow("socat") << true;
}

// Has the port taken first by a socket of this very process, then by a child process, and expects
// the warning to name the right process and path each time. Afterwards the holder goes away and
// the same server must recover.
void TstUdpSvr::portHeldByAnotherProgram() {
    QFETCH(bool, childProcess);
    const quint16 port = freeUdpPort();
    QUdpSocket holder;
    QProcess socat;
    int pid = 0;
    QString path;
    if (childProcess) {
        const QString exe = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (exe.isEmpty()) QSKIP("socat is not installed (scripts/install-deps installs it)");
        socat.start(exe, {QStringLiteral("-u"), QStringLiteral("UDP-RECV:%1,bind=127.0.0.1").arg(port), QStringLiteral("-")});
        QVERIFY(socat.waitForStarted());
        pid = int(socat.processId());
        // waitForStarted() only tells that socat runs, not that it has its port yet. Without this
        // wait the server could bind first.
        QTRY_COMPARE(GetUdpPortOwnerPid(port), pid);
        path = QFileInfo(exe).canonicalFilePath();
    } else {
        QVERIFY(holder.bind(QHostAddress(kLo1), port));
        pid = int(::getpid());
        // Links are resolved on the expected side, since the process path names the real file.
        path = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
    }
    QCOMPARE(GetProcessPath(pid), path);

    Server s({kLo1});
    s.svr.SearchDev(QStringLiteral("NET-IO"), port);
    QVERIFY(!s.svr.Active());
    // An occupied port leaves no bindings at all, unlike the failure in bindFailureIsSilent(),
    // which keeps them closed.
    QCOMPARE(s.svr.BindingCount(), 0);
    // The addresses are announced even though the bind then fails.
    QCOMPARE(countMessages(s.log, ltHint, QStringLiteral("Local IP:\r\n127.0.0.1\r\n\r\n")), 1);
    // The path goes in last, so a percent sign in it cannot be taken for a placeholder.
    const QString warning = QStringLiteral("Port Is Occupied\r\nPort: %1\r\nProcess ID: %2\r\nPath: %3").arg(port).arg(pid).arg(path);
    const int w = lastIndexOf(s.log, ltWarn, warning);
    QVERIFY2(w > 0, qPrintable(logLines(s.log).isEmpty() ? QString() : logLines(s.log).last().text));
    QVERIFY(headOf(s.log, w).startsWith(QLatin1String(">[Warn][")));  // no writer, no rendering tag
    QVERIFY(!headOf(s.log, w).endsWith(QLatin1String("[Asc]")));
    // The empty prefix matches any text, so this says that nothing was sent.
    QCOMPARE(countMessagesStartingWith(s.log, ltTx, QString()), 0);

    // The next search tries again and works once the holder is gone.
    if (childProcess) {
        socat.kill();
        socat.waitForFinished();
    } else {
        holder.close();
    }
    // Waits until nobody owns the port, which is when the look-up returns 0; searching earlier
    // could meet the old holder again.
    QTRY_COMPARE(GetUdpPortOwnerPid(port), 0);
    s.svr.SearchDev(QStringLiteral("NET-IO"), port);
    QVERIFY(s.svr.Active());
    // The failed attempt left nothing bound, so this search binds afresh and logs the addresses a
    // second time, while the warning count stays at 1.
    QCOMPARE(countMessagesStartingWith(s.log, ltHint, QStringLiteral("Local IP:")), 2);
    QCOMPARE(countMessages(s.log, ltWarn, warning), 1);
}

void TstUdpSvr::onlyABlockedBindIsRefused_data() {
    QTest::addColumn<QString>("holder");
    QTest::addColumn<bool>("otherUser");  // the server runs as another user than the holder
    QTest::addColumn<QString>("warning");  // with "|" for line breaks; empty: none, the bind works
    // An IPv6-only socket does not keep an IPv4 bind from working.
    QTest::newRow("IPv6-only socket") << "ipv6" << false << "";
    // The holder's descriptors cannot be read by another user: the warning says so.
    QTest::newRow("another user's program") << "ipv4" << true
                                            << "Port Is Occupied|Port: %1|" + resStr(QStringLiteral("resPortHeldByOtherUser"));
}

// The server runs in the separate probe program here, because a process of its own can be started
// as a different user while this one keeps holding the port.
void TstUdpSvr::onlyABlockedBindIsRefused() {
    QFETCH(QString, holder);
    QFETCH(bool, otherUser);
    QFETCH(QString, warning);
    const quint16 port = freeUdpPort();
    QUdpSocket socket;
    // Qt binds AnyIPv6 for IPv6 alone, which leaves the IPv4 side of the port open to the probe.
    if (holder == QLatin1String("ipv6")) QVERIFY(socket.bind(QHostAddress::AnyIPv6, port));
    else QVERIFY(socket.bind(QHostAddress(kLo1), port));

    QString program = QStringLiteral(PORT_PROBE_BIN);
    QStringList args{QString::number(port)};
    if (otherUser) {
        // Only root may start a program under another user's id, so without root this row is
        // skipped rather than failed.
        if (::geteuid() != 0) QSKIP("running the server as another user needs root (CI runs as root)");
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is missing");
        // User, group and extra groups are all changed, so no right of the holder carries over.
        // The probe's path has to go into the arguments before `program` is overwritten below.
        args = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                           QStringLiteral("--clear-groups"), program} + args;
        program = setpriv;
    }
    QProcess probe;
    probe.start(program, args);
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QStringList expected{warning.isEmpty() ? QStringLiteral("active=1") : QStringLiteral("active=0")};
    // The port is filled in here because the data rows are built before it is chosen.
    if (!warning.isEmpty()) expected << QStringLiteral("warn=") + warning.arg(port);
    // Comparing the full output also rules out a second warning.
    QCOMPARE(lines, expected);
}

void TstUdpSvr::bindFailureIsSilent() {
    // 192.0.2.1 is documentation space, never an address of this host.
    const quint16 port = freeUdpPort();
    Server s({kLo1, QStringLiteral("192.0.2.1")});
    QVERIFY(!s.svr.F5Bindings(port));
    QVERIFY(!s.svr.Active());
    QCOMPARE(s.svr.BindingCount(), 2);  // kept, closed
    QCOMPARE(countMessagesStartingWith(s.log, ltWarn, QString()), 0);
    Peer peer;
    // Asks for all bindings, yet closed ones send nothing and log nothing.
    s.svr.SendStrTo(kLo1, peer.port(), QStringLiteral("x"), -1);
    QCOMPARE(peer.receive(1, 300).size(), 0);
    QCOMPARE(countMessagesStartingWith(s.log, ltTx, QString()), 0);
    // The port the failed attempt took on 127.0.0.1 is free again.
    QCOMPARE(GetUdpPortOwnerPid(port), 0);
}

void TstUdpSvr::searchBroadcastsFromEveryBinding() {
    const quint16 port = freeUdpPort();
    Server s({kLo1, kLo2});
    s.svr.SearchDev(QStringLiteral("NET-IO"), port);
    QVERIFY(s.svr.Active());
    for (const QString &ip : {kLo1, kLo2}) {
        // %2 appears twice because the search goes out from and to the same port number.
        const QString head = QStringLiteral(">[Tx ->][%1:%2 -> 255.255.255.255:%2][").arg(ip).arg(port);
        bool found = false;
        for (const LogLine &l : logLines(s.log)) found = found || l.text.startsWith(head);
        QVERIFY2(found, qPrintable(head));
    }
    // Exactly one send for each of the two bindings. The test reads the log only and does not ask
    // whether the broadcast arrives anywhere.
    QCOMPARE(countMessages(s.log, ltTx, QStringLiteral("NET-IO")), 2);
}

void TstUdpSvr::transceiverOverLoopback() {
    const quint16 port = freeUdpPort();
    TLogModel log;
    TUdpTrx trx;
    // Has to be set before Search(), which binds to the addresses it supplies.
    trx.UdpSvr()->SetAddressSource([] { return QStringList{kLo1}; });
    trx.CreatLogCtrl(&log);
    TrUdpTrxParam p{QStringLiteral("FIND"), port, 0};
    trx.SetTrxParam(&p);
    QList<TDevice *> found;
    trx.RegisterOnNewDev(this, [&](TDevice *d) { found << d; });
    trx.Search();
    QCOMPARE(countMessages(log, ltTx, QStringLiteral("FIND")), 1);

    Peer a, b;
    a.sendTo(port, "127.0.0.1,001122AABBCC,alpha,1\r\n");
    QTRY_COMPARE(found.size(), 1);
    a.sendTo(port, "127.0.0.1,001122AABBCC,alpha,1\r\n");
    // A refused text must not mark b as known, or its proper answer on the next line would go
    // unreported.
    b.sendTo(port, "not an answer");
    b.sendTo(port, "127.0.0.1,001122AABBCD,beta,2");
    QTRY_COMPARE(found.size(), 2);
    // The repeated alpha is logged like any other answer, which makes three lines for two devices;
    // the refused text does not start with the address and is not counted.
    QTRY_COMPARE(countMessagesStartingWith(log, ltRxOk, QStringLiteral("127.0.0.1,")), 3);
    QCOMPARE(found[0]->DsName(), QStringLiteral("alpha"));
    QCOMPARE(found[0]->BindPeerPort(), a.port());
    QCOMPARE(found[1]->DsName(), QStringLiteral("beta"));
    QCOMPARE(found[1]->BindPeerPort(), b.port());
    QCOMPARE(trx.Devices().Count(), 2);
}

void TstUdpSvr::consoleIsReplaced() {
    TLogModel first, second;
    TUdpSvr svr;
    // A QPointer turns null when its object is deleted, so the check below can prove that the
    // second call destroyed the first console.
    QPointer<TRichEditCtrl> old = svr.CreatLogCtrl(&first);
    QCOMPARE(old->HeadFilter, TsetHeadType(46));
    QCOMPARE(old->MsgFontSize, 12);
    TRichEditCtrl *now = svr.CreatLogCtrl(&second);
    QVERIFY(old.isNull());
    QCOMPARE(svr.LogCtrl(), now);
    svr.DoOnUDPException(QStringLiteral("receive failed"));
    // The replaced console's model stays empty; the message reaches the current one alone.
    QCOMPARE(first.lineCount(), 0);
    QCOMPARE(countMessages(second, ltWarn, QStringLiteral("receive failed")), 1);
}

QTEST_GUILESS_MAIN(TstUdpSvr)
#include "tst_udp_svr.moc"
