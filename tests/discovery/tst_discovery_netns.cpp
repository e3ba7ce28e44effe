// The search between hosts: the transceiver in one network namespace, zeqio-sim
// controllers in others, all on one bridge, broadcasting on the real port; then
// a found controller picked and read over TCP.
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <optional>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "discovery/udp_platform.h"
#include "discovery/udp_svr.h"
#include "discovery/udp_trx.h"
#include "log_lines.h"
#include "netns_lab.h"
#include "registers/road_fixture.h"

namespace {

struct Controller {
    QString host, mac, name;
    int address;
    quint16 tcpPort;
};

// Names, Modbus addresses and server ports all differ, so a read that reached
// the wrong controller, or went out for the wrong address, shows.
const QList<Controller> kControllers = {
    {QStringLiteral("sim1"), QStringLiteral("0A0000000001"), QStringLiteral("hall"), 1, 28899},
    {QStringLiteral("sim2"), QStringLiteral("0A0000000002"), QStringLiteral("pump house"), 7, 28911},
    {QStringLiteral("sim3"), QStringLiteral("0A0000000003"), QStringLiteral("gate"), 200, 40123},
};

constexpr int kKind = TProcessState::KindTR4LW;

// The found-devices rows' look-up: the Modbus address (the answer's fourth
// field) of the device whose IP is `ip`, letter case ignored.
std::optional<int> devIdOfIp(const QList<TDevice *> &found, const QString &ip) {
    for (const TDevice *d : found) {
        if (d->DsIp().compare(ip, Qt::CaseInsensitive) != 0) continue;
        bool ok = false;
        const int id = d->DsVer().toInt(&ok);
        return ok ? std::optional<int>(id) : std::nullopt;
    }
    return std::nullopt;
}

// The transceiver, its console and the devices it reported, living inside the
// tool's namespace for as long as it exists.
struct Tool {
    NetnsLab &lab;
    TLogModel log;
    std::unique_ptr<TUdpTrx> trx;
    QList<TDevice *> reported;
    explicit Tool(NetnsLab &l) : lab(l) {}
    bool open() {
        if (!lab.enter(QStringLiteral("tool"))) return false;
        trx = std::make_unique<TUdpTrx>();
        trx->CreatLogCtrl(&log);
        trx->RegisterOnNewDev(nullptr, [this](TDevice *d) { reported << d; });
        return true;
    }
    ~Tool() {
        trx.reset();
        lab.leave();
    }
    int rxCount() const { return countMessagesStartingWith(log, ltRxOk, QStringLiteral("10.213.0.")); }
};

}  // namespace

class TstDiscoveryNetns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void searchListsEachControllerOnce();
    void twoInterfacesHearEachControllerTwice();
    void busySearchPortNamesTheHolder();
    void pickedControllerIsReadOverTcp_data();
    void pickedControllerIsReadOverTcp();

private:
    bool buildLab(NetnsLab &lab, bool twoInterfaceTool);
    NetnsLab m_lab;
    NetnsLab m_lab2;
};

bool TstDiscoveryNetns::buildLab(NetnsLab &lab, bool twoInterfaceTool) {
    QStringList hosts{QStringLiteral("tool")};
    for (const Controller &c : kControllers) hosts << c.host;
    if (!lab.create(hosts, twoInterfaceTool ? QStringLiteral("tool") : QString())) return false;
    for (const Controller &c : kControllers) {
        // --mac/--name/--address make every answer recognisable; the sim reports
        // the address the broadcast arrived on.
        if (!lab.startSim(c.host, {QStringLiteral("--no-serial"), QStringLiteral("--kind"), QString::number(kKind),
                                   QStringLiteral("--tcp-port"), QString::number(c.tcpPort), QStringLiteral("--udp-port"),
                                   QStringLiteral("48899"), QStringLiteral("--mac"), c.mac, QStringLiteral("--name"), c.name,
                                   QStringLiteral("--address"), QString::number(c.address)}))
            return false;
    }
    return true;
}

void TstDiscoveryNetns::initTestCase() {
    if (!buildLab(m_lab, false) || !buildLab(m_lab2, true)) {
        const QString why = m_lab.error().isEmpty() ? m_lab2.error() : m_lab.error();
        if (netnsRequired()) QFAIL(qPrintable(QStringLiteral("cannot build network namespaces: ") + why));
        QSKIP(qPrintable(QStringLiteral("network namespaces unavailable: ") + why));
    }
}

void TstDiscoveryNetns::cleanupTestCase() {
    m_lab.destroy();
    m_lab2.destroy();
}

void TstDiscoveryNetns::searchListsEachControllerOnce() {
    Tool tool(m_lab);
    QVERIFY2(tool.open(), qPrintable(m_lab.error()));
    tool.trx->Search();
    QTRY_COMPARE_WITH_TIMEOUT(tool.reported.size(), kControllers.size(), 5000);

    // The hint lists the tool's only address (loopback left out), the broadcast goes out from it.
    QCOMPARE(countMessages(tool.log, ltHint, QStringLiteral("Local IP:\r\n10.213.0.1\r\n\r\n")), 1);
    QCOMPARE(countMessages(tool.log, ltTx, QStringLiteral("NET-IO")), 1);
    bool broadcastHead = false;
    for (const LogLine &l : logLines(tool.log))
        broadcastHead = broadcastHead || l.text.startsWith(QLatin1String(">[Tx ->][10.213.0.1:48899 -> 255.255.255.255:48899]["));
    QVERIFY(broadcastHead);

    for (const Controller &c : kControllers) {
        const QString ip = m_lab.address(c.host);
        int seen = 0;
        for (TDevice *d : std::as_const(tool.reported)) {
            if (d->DsIp() != ip) continue;
            ++seen;
            QCOMPARE(d->DsMac(), c.mac);
            QCOMPARE(d->DsName(), c.name);
            QCOMPARE(d->DsVer(), QString::number(c.address));
            QCOMPARE(d->BindPeerIP(), ip);
            QCOMPARE(d->BindPeerPort(), quint16(48899));
        }
        QVERIFY2(seen == 1, qPrintable(ip));
    }

    // A second search without emptying the list: every controller answers again
    // from the same source, and nothing is added.
    tool.trx->Search();
    QTRY_COMPARE_WITH_TIMEOUT(tool.rxCount(), 2 * kControllers.size(), 5000);
    QCOMPARE(countMessagesStartingWith(tool.log, ltHint, QStringLiteral("Local IP:")), 1);  // not rebound
    QCOMPARE(tool.reported.size(), kControllers.size());
    QCOMPARE(tool.trx->Devices().Count(), kControllers.size());

    // Emptied as the main window does before a search: all are new again.
    tool.reported.clear();
    tool.trx->Devices().Clear();
    tool.trx->Search();
    QTRY_COMPARE_WITH_TIMEOUT(tool.reported.size(), kControllers.size(), 5000);
}

void TstDiscoveryNetns::twoInterfacesHearEachControllerTwice() {
    Tool tool(m_lab2);
    QVERIFY2(tool.open(), qPrintable(m_lab2.error()));
    tool.trx->Search();
    QCOMPARE(tool.trx->UdpSvr()->BindingCount(), 2);
    QCOMPARE(countMessages(tool.log, ltTx, QStringLiteral("NET-IO")), 2);
    // Every controller gets both broadcasts and answers both; the two answers
    // come from one source, so each controller is listed once.
    QTRY_COMPARE_WITH_TIMEOUT(tool.rxCount(), 2 * kControllers.size(), 5000);
    QCOMPARE(tool.reported.size(), kControllers.size());
    QCOMPARE(tool.trx->Devices().Count(), kControllers.size());
}

void TstDiscoveryNetns::busySearchPortNamesTheHolder() {
    const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
    if (socat.isEmpty()) QSKIP("socat is not installed (scripts/install-deps installs it)");
    Tool tool(m_lab);
    QVERIFY2(tool.open(), qPrintable(m_lab.error()));
    QProcess *holder = m_lab.start(QStringLiteral("tool"), socat,
                                   {QStringLiteral("-u"), QStringLiteral("UDP-RECV:48899"), QStringLiteral("-")});
    QVERIFY2(holder, qPrintable(m_lab.error()));
    const int pid = int(holder->processId());
    QTRY_COMPARE(GetUdpPortOwnerPid(48899), pid);

    tool.trx->Search();
    const QString warning = QStringLiteral("Port Is Occupied\r\nPort: 48899\r\nProcess ID: %1\r\nPath: %2")
                                .arg(pid)
                                .arg(QFileInfo(socat).canonicalFilePath());
    QCOMPARE(countMessages(tool.log, ltWarn, warning), 1);
    QVERIFY(!tool.trx->UdpSvr()->Active());
    QCOMPARE(countMessagesStartingWith(tool.log, ltTx, QString()), 0);

    // Nothing went out, so nothing comes back.
    QTest::qWait(300);
    QCOMPARE(tool.rxCount(), 0);
    QCOMPARE(tool.reported.size(), 0);

    holder->kill();
    holder->waitForFinished();
    tool.trx->Search();
    QTRY_COMPARE_WITH_TIMEOUT(tool.reported.size(), kControllers.size(), 5000);
}

void TstDiscoveryNetns::pickedControllerIsReadOverTcp_data() {
    QTest::addColumn<int>("pick");
    for (int k = 0; k < kControllers.size(); ++k) QTest::newRow(qPrintable(kControllers[k].name)) << k;
}

void TstDiscoveryNetns::pickedControllerIsReadOverTcp() {
    QFETCH(int, pick);
    const Controller &c = kControllers[pick];
    const QString ip = m_lab.address(c.host);
    Tool tool(m_lab);
    QVERIFY2(tool.open(), qPrintable(m_lab.error()));
    tool.trx->Search();
    QTRY_COMPARE_WITH_TIMEOUT(tool.reported.size(), kControllers.size(), 5000);
    QString reportedName;
    for (const TDevice *d : std::as_const(tool.reported))
        if (d->DsIp() == ip) reportedName = d->DsName();
    QCOMPARE(reportedName, c.name);

    // The main window in network mode, with the operator's TCP server port.
    RoadFixture f(kKind);
    processState().setSerialMode(false);
    processState().setTcpServerPort(c.tcpPort);
    QString lookupText;
    f.tcp.setLookupText([&lookupText] { return lookupText; });
    f.tcp.setDeviceLookup([&tool](const QString &text) { return devIdOfIp(tool.reported, text); });

    // The operator picks the controller's row: its address becomes the current
    // device address, and the link connects to its IP.
    lookupText = ip;
    f.tcp.LookUpDevice();
    QCOMPARE(processState().currentDevId(), c.address);
    QCOMPARE(processState().currentDevIp(), ip);
    f.tcp.PickDevice(ip);
    QTRY_VERIFY_WITH_TIMEOUT(f.tcp.isConnected(), 5000);
    QCOMPARE(f.tcp.ClientSocket1().peerAddress(), QHostAddress(ip));
    QCOMPARE(f.tcp.ClientSocket1().peerPort(), c.tcpPort);
    QCOMPARE(f.mainMessages(ltHint), QStringList{QStringLiteral("已连接:") + ip});

    // "读取参数"
    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 30000);
    QCOMPARE(f.mainMessages(ltWarn), QStringList{});

    // Every request went out for the picked address, and every one was answered
    // from it.
    const QString addressByte = QStringLiteral("%1 ").arg(c.address, 2, 16, QLatin1Char('0')).toUpper();
    const QStringList sent = f.mainMessages(ltTx);
    const QStringList answers = f.mainMessages(ltRxOk);
    QVERIFY(!sent.isEmpty());
    QCOMPARE(answers.size(), sent.size());
    for (const QString &line : sent + answers) QVERIFY2(line.startsWith(addressByte), qPrintable(line));

    // The picked controller's own values, in the grid and the dictionary's labels.
    const auto cell = [&f](const char *row) {
        TParamGridRow *r = f.grid.row(QLatin1String(row));
        return r ? r->cellText(0) : QStringLiteral("<no row %1>").arg(QLatin1String(row));
    };
    QCOMPARE(cell("cxMultiEditorRowDevname"), reportedName);
    QCOMPARE(cell("cxMultiEditorRowmodbusaddr"), QString::number(c.address));
    QCOMPARE(cell("cxMultiEditorRowtcpMonitor"), QString::number(c.tcpPort));
    QCOMPARE(f.eventsOf(QStringLiteral("name")), QStringList{QStringLiteral("name Dev Name:") + reportedName});
    QCOMPARE(f.eventsOf(QStringLiteral("sw")), QStringList{QStringLiteral("sw MCU Software Version:V1.2.3")});
}

QTEST_GUILESS_MAIN(TstDiscoveryNetns)
#include "tst_discovery_netns.moc"
