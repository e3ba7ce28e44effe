#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/resource_strings.h"

#include "registers/factory_cells.h"
#include "registers/road_fixture.h"
#include "registers/sim_session.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QString kindArg(int kind) { return QString::number(kind); }

// Connects the fixture's road to the simulator over the serial line or TCP.
bool attach(RoadFixture &f, SimProcess &sim, bool serial, int baud = 115200) {
    processState().setCurrentDevId(1);
    if (serial) {
        f.road->setBaudText(QString::number(baud));
        return f.comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1);
    }
    processState().setSerialMode(false);
    processState().setTcpServerPort(sim.tcpPort());
    QSignalSpy up(&f.tcp, &TTcpLink::connectedChanged);
    f.tcp.Open("127.0.0.1", sim.tcpPort());
    return up.wait(5000) && f.tcp.isConnected();
}

}  // namespace

// The whole road against zeqio-sim, over a pseudo-terminal and over loopback
// TCP: a full read of each product kind, answers the links lose, auto refresh
// and a port that goes away.
class TstRoadSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { processState().reset(); }
    void fullRead_data();
    void fullRead();
    void lostAnswers_data();
    void lostAnswers();
    void fullReadWithSplitAnswers_data();
    void fullReadWithSplitAnswers();
    void autoRefreshReadsTheRefreshedEntriesOnly();
    void autoRefreshKeepsItsInterval_data();
    void autoRefreshKeepsItsInterval();
    void pulledPort();
};

void TstRoadSim::fullRead_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("serial");
    for (int kind = TProcessState::KindTR8LW; kind <= TProcessState::KindTR4LC; ++kind) {
        QTest::addRow("%s serial", qPrintable(TProcessState::kindName(kind))) << kind << true;
        QTest::addRow("%s tcp", qPrintable(TProcessState::kindName(kind))) << kind << false;
    }
}

void TstRoadSim::fullRead() {
    QFETCH(int, kind);
    QFETCH(bool, serial);
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", kindArg(kind), "--tcp-port", "0", "--no-udp"}), qPrintable(sim.errorString()));
    const bool analog = TProcessState::isAnalogKind(kind);
    QStringList setup{"di 2 on", "do 3 on", "set hr 146 0x2102 0x0300 0x0005 0x0006"};
    if (analog) setup << "ai 80 1 1234" << "ai 80 2 567" << "ai 88 1 4000" << "ai 88 2 5000";
    QVERIFY(simDo(sim, setup));

    RoadFixture f(kind);
    QVERIFY(attach(f, sim, serial));
    QSignalSpy progress(f.road.get(), &TDeviceRoad::progressChanged);
    QSignalSpy progressShown(f.road.get(), &TDeviceRoad::progressVisibleChanged);
    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 30000);
    QTRY_COMPARE(progressShown.count(), 2);  // shown, then hidden by the next send step
    QVERIFY(!progressShown.last().at(0).toBool());

    const TLogModel &log = serial ? f.serialLog : f.mainLog;
    QCOMPARE(RoadFixture::messagesOf(log, ltWarn), QStringList{});
    QCOMPARE(progress.last().at(0).toInt(), 100);

    // Every grid row of the kind is filled with the controller's value.
    const QString name = "ZEQ-" + TProcessState::kindName(kind);
    const auto cells = factoryCells(name, sim.tcpPort());
    const QList<TParamGridRow *> rows = f.grid.existingRows();
    QVERIFY(!rows.isEmpty());
    for (TParamGridRow *row : rows) {
        QVERIFY2(cells.contains(row->objectName()), qPrintable(row->objectName()));
        const QStringList expected = cells.value(row->objectName());
        QCOMPARE(row->cellTexts().mid(0, expected.size()), expected);
        for (int e = 0; e < expected.size(); ++e) QVERIFY(row->cellValue(e).has_value());
    }
    // Only network kinds show the listening port; reading it makes it the TCP server port.
    if (TProcessState::isNetworkKind(kind)) QCOMPARE(processState().tcpServerPort(), sim.tcpPort());

    // Labels, lamps, switches, meters and logic rows.
    QCOMPARE(f.eventsOf("name"), QStringList{"name Dev Name:" + name});
    QCOMPARE(f.eventsOf("sw"), QStringList{"sw MCU Software Version:V1.2.3"});
    QCOMPARE(f.eventsOf("hw"), QStringList{"hw MCU Hardware Version:V2.1"});
    QCOMPARE(f.eventsOf("clock").size(), 1);
    static const QRegularExpression clock(R"(^clock 20\d\d-\d\d-\d\d \d\d:\d\d:\d\d [1-7]$)");
    QVERIFY2(clock.match(f.eventsOf("clock").first()).hasMatch(), qPrintable(f.eventsOf("clock").first()));
    QCOMPARE(f.eventsOf("inputs"), QStringList{"inputs 02"});
    QCOMPARE(f.eventsOf("outputs"), QStringList{analog ? "outputs 04 4" : "outputs 04 8"});
    const QStringList analogShown{"analog 80 1234 567", "analog 88 4000 5000"};
    QCOMPARE(f.eventsOf("analog"), analog ? analogShown : QStringList{});
    QStringList logic;
    for (quint16 key : TRegisterMap::logicKeys())
        logic << QStringLiteral("logic %1 %2").arg(key).arg(key == 146 ? "2102030000050006" : "0000000000000000");
    QCOMPARE(f.eventsOf("logic"), logic);
}

void TstRoadSim::lostAnswers_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QStringList>("fault");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("serial, bad CRC") << true << QStringList{"--bad-crc-rate", "1"} << false;
    // A pause inside the answer far longer than the line's read interval.
    QTest::newRow("serial, split") << true << QStringList{"--split", "--split-pause-ms", "300"} << true;
    QTest::newRow("tcp, bad CRC") << false << QStringList{"--bad-crc-rate", "1"} << false;
    QTest::newRow("tcp, split") << false << QStringList{"--split", "--split-pause-ms", "300"} << true;
    QTest::newRow("tcp, split after 3 bytes") << false
                                              << QStringList{"--split", "--split-at", "3", "--split-pause-ms", "300"}
                                              << true;
}

// An answer in two pieces is collected whole; one with a bad CRC is said to
// be one, and its request waits on for its time-out.
void TstRoadSim::lostAnswers() {
    QFETCH(bool, serial);
    QFETCH(QStringList, fault);
    QFETCH(bool, decoded);
    SimProcess sim;
    QVERIFY2(sim.start(QStringList{"--kind", "11", "--tcp-port", "0", "--no-udp"} + fault),
             qPrintable(sim.errorString()));
    RoadFixture f(TProcessState::KindTR8LW);
    QVERIFY(attach(f, sim, serial));
    TParamGridRow *row = f.grid.row("cxMultiEditorRowDevname");
    processState().setCurrentDevId(1);
    f.road->enqueueRead(*row->binding(), true);
    const TLogModel &log = serial ? f.serialLog : f.mainLog;
    if (decoded) {
        QTRY_COMPARE_WITH_TIMEOUT(row->cellText(0), QStringLiteral("ZEQ-TR8-LW"), 10000);
        QCOMPARE(RoadFixture::messagesOf(log, ltRxOk).size(), 1);
        QVERIFY(f.queue().isEmpty());
        QVERIFY(RoadFixture::messagesOf(log, ltWarn).isEmpty());
        return;
    }
    const QString crcError = resStr(QStringLiteral("resCrcError")).section('%', 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(!RoadFixture::messagesOf(log, ltWarn).filter(crcError).isEmpty(), 10000);
    QVERIFY(RoadFixture::messagesOf(log, ltRxOk).isEmpty());
    // Nothing shown, and the request still waits for its time-out.
    QVERIFY(!row->cellValue(0).has_value());
    QCOMPARE(f.queue().count(), 1);
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osWaitResult);
    QCOMPARE(RoadFixture::messagesOf(log, ltWarn).size(), 1);
}

void TstRoadSim::fullReadWithSplitAnswers_data() {
    QTest::addColumn<QStringList>("split");
    QTest::newRow("halves") << QStringList{"--split"};
    QTest::newRow("after the address") << QStringList{"--split", "--split-at", "1"};
    QTest::newRow("after the byte count") << QStringList{"--split", "--split-at", "3"};
    QTest::newRow("all but the last byte") << QStringList{"--split", "--split-at", "255"};
}

void TstRoadSim::fullReadWithSplitAnswers() {
    QFETCH(QStringList, split);
    SimProcess sim;
    QVERIFY2(sim.start(QStringList{"--kind", "13", "--tcp-port", "0", "--no-udp", "--split-pause-ms", "50"} + split),
             qPrintable(sim.errorString()));
    RoadFixture f(TProcessState::KindTR4LW);
    // 1200 baud: the read interval is 500 ms, so the pause inside an answer is
    // no silence and each answer is complete with its second piece.
    QVERIFY(attach(f, sim, true, 1200));
    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 120000);
    QCOMPARE(f.serialMessages(ltWarn), QStringList{});
    // One received block per request: no answer was cut at its first piece.
    QCOMPARE(f.serialMessages(ltRxOk).size(), f.serialMessages(ltTx).size());
    const auto cells = factoryCells("ZEQ-TR4-LW", sim.tcpPort());
    for (TParamGridRow *row : f.grid.existingRows()) {
        const QStringList expected = cells.value(row->objectName());
        QCOMPARE(row->cellTexts().mid(0, expected.size()), expected);
    }
    QCOMPARE(f.eventsOf("name"), QStringList{"name Dev Name:ZEQ-TR4-LW"});
}

void TstRoadSim::autoRefreshReadsTheRefreshedEntriesOnly() {
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "13", "--tcp-port", "0", "--no-udp"}), qPrintable(sim.errorString()));
    RoadFixture f(TProcessState::KindTR4LW);
    QVERIFY(attach(f, sim, true));
    f.road->setAutoRefresh(true);
    QTRY_VERIFY_WITH_TIMEOUT(!f.eventsOf("clock").isEmpty(), 15000);
    QVERIFY(simDo(sim, {"di 1 on", "ai 80 1 999"}));
    QTRY_VERIFY_WITH_TIMEOUT(f.eventsOf("inputs").contains("inputs 01"), 15000);
    static const QRegularExpression newTemperature("^analog 80 999 ");
    QTRY_VERIFY_WITH_TIMEOUT(!f.eventsOf("analog").filter(newTemperature).isEmpty(), 15000);
    f.road->setAutoRefresh(false);
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 15000);

    const QSet<QString> refreshed{
        BufToHexStr(appendCrc(hex("010100000004"))), BufToHexStr(appendCrc(hex("010200200004"))),
        BufToHexStr(appendCrc(hex("010300500008"))), BufToHexStr(appendCrc(hex("010300580008"))),
        BufToHexStr(appendCrc(hex("0103006A0004")))};
    const QStringList sent = RoadFixture::messagesOf(f.serialLog, ltTx);
    QCOMPARE(QSet<QString>(sent.begin(), sent.end()), refreshed);
    // Nothing but the refreshed entries was read: no grid row, no label.
    QVERIFY(f.eventsOf("cell").isEmpty());
    QVERIFY(f.eventsOf("name").isEmpty());
    QVERIFY(f.eventsOf("logic").isEmpty());
}

void TstRoadSim::autoRefreshKeepsItsInterval_data() {
    QTest::addColumn<int>("baud");
    QTest::newRow("9600") << 9600;
    QTest::newRow("115200") << 115200;
}

// A round of the refreshed entries starts at every tick of the refresh timer
// (1000 ms), not one read time-out (over 2 s) later. Tolerance: at least
// three of every four ticks start a round, and no tick starts more than one.
void TstRoadSim::autoRefreshKeepsItsInterval() {
    QFETCH(int, baud);
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "13", "--tcp-port", "0", "--no-udp", "--baud", QString::number(baud)}),
             qPrintable(sim.errorString()));
    RoadFixture f(TProcessState::KindTR4LW);
    processState().setCurrentDevId(1);
    f.road->setBaudText(QString::number(baud));
    QVERIFY(f.comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1));
    QCOMPARE(f.road->refreshTimer().interval(), TDeviceRoad::RefreshIntervalMs);

    // A round's first request reads the outputs; each of its answers marks a round.
    int rounds = 0;
    connect(&f.decoder(), &TResponseDecoder::outputsRead, this, [&rounds] { ++rounds; });
    constexpr int kTicks = 8;
    f.road->setAutoRefresh(true);
    QTest::qWait(kTicks * TDeviceRoad::RefreshIntervalMs + TDeviceRoad::RefreshIntervalMs / 2);
    QVERIFY2(rounds >= kTicks * 3 / 4, qPrintable(QString::number(rounds)));
    QVERIFY2(rounds <= kTicks, qPrintable(QString::number(rounds)));

    // Switched off: the round on its way ends, and no new one starts.
    f.road->setAutoRefresh(false);
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 15000);
    const int done = rounds;
    QTest::qWait(3 * TDeviceRoad::RefreshIntervalMs);
    QCOMPARE(rounds, done);
    QCOMPARE(f.serialMessages(ltWarn), QStringList());
}

void TstRoadSim::pulledPort() {
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyZEQ");
    const QStringList args{"--kind", "13", "--link", link, "--tcp-port", "0", "--no-udp"};
    auto sim = std::make_unique<SimProcess>();
    QVERIFY2(sim->start(args), qPrintable(sim->errorString()));
    RoadFixture f(TProcessState::KindTR4LW);
    processState().setCurrentDevId(1);
    f.road->setBaudText("115200");
    QVERIFY(f.comm.Open(link, 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    QVERIFY(simDo(*sim, {"quiet on"}));
    f.road->QueryData(1);
    QVERIFY(!f.queue().isEmpty());

    QSignalSpy lost(&f.comm, &TCommCtrl::portLost);
    const int queued = f.queue().count();
    sim->stop();
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
    QVERIFY(!f.comm.OpenStatus());
    QVERIFY(f.queue().isEmpty());
    // Said: the port, the requests it took along, and the rows left unread.
    const QStringList warnings = f.serialMessages(ltWarn);
    QCOMPARE(warnings.size(), 3);
    QCOMPARE(warnings.mid(0, 2), (QStringList{"Serial port " + link + " was lost; closed",
                                              resStr("resRequestsDropped").arg(queued)}));
    QVERIFY(warnings[2].startsWith(resStr("resRowsNotRead").section('%', 0, 0)));
    // The loop is not kept busy by the dead port: timers still run on time.
    QSignalSpy ticked(&f.road->sendTimer(), &QTimer::timeout);
    QVERIFY(ticked.wait(5000));
    QCOMPARE(lost.count(), 1);

    // A new controller on the same path: the port opens again and works.
    sim = std::make_unique<SimProcess>();
    QVERIFY2(sim->start(args), qPrintable(sim->errorString()));
    QVERIFY(f.comm.Open(link));
    f.road->QueryData(1);
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 30000);
    QCOMPARE(f.grid.row("cxMultiEditorRowDevname")->cellText(0), "ZEQ-TR4-LW");
    QCOMPARE(f.serialMessages(ltWarn).size(), 3);
}

QTEST_GUILESS_MAIN(TstRoadSim)
#include "tst_road_sim.moc"
