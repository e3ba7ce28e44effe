// The controllers behind one Modbus TCP gateway, added as one row per unit
// id: the simulator's gateway and Debian's pymodbus as the gateway. Every
// row shows its own unit's values, all rows share one connection with one
// request on it at a time, and a unit id that answers nothing is off line
// alone: the others stay on line on the same connection.
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "app/fleet_session.h"
#include "base/resource_strings.h"
#include "fleet_sim_values.h"
#include "support/free_port.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

const QString kHost = QStringLiteral("127.0.0.1");

quint16 mbapPort(const SimProcess &sim) {
    return quint16(sim.readyLine().section(QStringLiteral("mbap="), 1).section(u' ', 0, 0).toUInt());
}

// A simulated gateway (traffic on stderr) with `units` TR4 controllers at
// addresses 1..units; unit k holds FleetSimValues::of(k).
bool startGateway(SimProcess &sim, int units) {
    if (!sim.start({"-v", "--no-serial", "--no-udp", "--tcp-port", "0", "--mbap", "0", "--kind", "13", "--identities",
                    QString::number(units), "--address", "1"}))
        return false;
    for (int k = 1; k <= units; ++k) {
        const FleetSimValues v = FleetSimValues::of(k);
        sim.command(QStringLiteral("dev %1").arg(k));
        for (int n = 1; n <= 4; ++n) {
            sim.command(QStringLiteral("di %1 %2").arg(n).arg((v.inputs >> (n - 1)) & 1));
            sim.command(QStringLiteral("do %1 %2").arg(n).arg((v.coils >> (n - 1)) & 1));
        }
        for (const auto &[block, raw] : {std::pair{80, v.temperature1}, {88, v.voltage1}})
            for (int ch = 1; ch <= 2; ++ch) sim.command(QStringLiteral("ai %1 %2 %3").arg(block).arg(ch).arg(raw + ch - 1));
        sim.command(QStringLiteral("set hr 180 %1 %2").arg(0x0100 | (k / 10 % 10) << 4 | k % 10).arg(0x0300 | (k % 9 + 1) << 4));
    }
    return sim.request(QStringLiteral("echo units set")) == QLatin1String("units set");
}

// The gateway's traffic: each accepted connection, and the frames of each.
struct Traffic {
    int connections = 0;
    QList<std::pair<bool, QByteArray>> frames;  // (a request, its bytes) in order, of every connection
};

Traffic trafficOf(SimProcess &sim) {
    Traffic t;
    static const QRegularExpression frame(QStringLiteral("^mbap#\\d+ (<-|->) ([0-9A-F ]+)$"));
    QList<QByteArray> lines = sim.stderrText().split('\n');
    lines.removeLast();  // empty, or a line still being written
    for (const QByteArray &line : std::as_const(lines)) {
        const QString l = QString::fromLatin1(line).trimmed();
        if (l.startsWith(QLatin1String("mbap#")) && l.contains(QLatin1String(" open from "))) ++t.connections;
        if (const auto m = frame.match(l); m.hasMatch())
            t.frames.append({m.captured(1) == QLatin1String("<-"), QByteArray::fromHex(m.captured(2).toLatin1())});
    }
    return t;
}

bool allOnline(const TFleet &fleet, const QList<int> &rows) {
    for (int i : rows) {
        const TFleetStatus &s = fleet.poller(i).status();
        if (s.state != TFleetStatus::Online || !s.outputs.isFresh() || !s.inputs.isFresh()) return false;
    }
    return true;
}

}  // namespace

class TstFleetGateway : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void unitsShareOneConnection();
    void silentUnitIsOfflineAlone();
    void againstPymodbus();
};

// Four unit ids behind the simulator's gateway, added as "1-4": four rows,
// one connection, each row its own unit's values, a write that reaches its
// unit only, and a row removed that leaves the connection to the others.
void TstFleetGateway::unitsShareOneConnection() {
    SimProcess sim;
    QVERIFY2(startGateway(sim, 4), qPrintable(sim.errorString()));
    TFleetSession session(nullptr);
    TFleet &fleet = session.fleet();
    QCOMPARE(session.addManual(kHost, QString::number(mbapPort(sim)), QStringLiteral("1-4"), TTcpFraming::Mbap), QString());
    QCOMPARE(fleet.count(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(int(fleet.poller(i).target().address), i + 1);
        QCOMPARE(fleet.poller(i).connection(), fleet.poller(0).connection());
    }
    fleet.setIntervalMs(250);
    session.start();
    const QList<int> rows{0, 1, 2, 3};
    QVERIFY(runUntil([&] {
        for (int i : rows)
            if (!fleet.poller(i).status().temperatures.isFresh() || fleet.poller(i).status().rounds < 5) return false;
        return allOnline(fleet, rows);
    }, 20000));
    for (int i : rows) {
        const int k = i + 1;
        const TFleetStatus &s = fleet.poller(i).status();
        const FleetSimValues v = FleetSimValues::of(k);
        QCOMPARE(s.name, k == 1 ? QStringLiteral("ZEQ-TR4-LW") : QStringLiteral("ZEQ-TR4-LW-%1").arg(k));
        QCOMPARE(s.kind, 13);
        QCOMPARE(int(s.bits(s.inputs)), v.inputs & 0x0F);
        QCOMPARE(int(s.bits(s.outputs)), v.coils & 0x0F);
        QCOMPARE(TFleetStatus::pair(s.temperatures), std::make_pair(v.temperature1, quint16(v.temperature1 + 1)));
        QCOMPARE(TFleetStatus::pair(s.voltages), std::make_pair(v.voltage1, quint16(v.voltage1 + 1)));
        QCOMPARE(s.softwareVersion, v.software);
        QCOMPARE(s.hardwareVersion, v.hardware);
        QCOMPARE(s.timeouts, 0);
        QCOMPARE(s.connections, 1);
    }
    // One connection, and on it one request at a time: every request is
    // answered before the next goes, under its transaction id.
    const Traffic t = trafficOf(sim);
    QCOMPARE(t.connections, 1);
    QCOMPARE(fleet.poller(0).connection()->connectionsMade(), 1);
    QVERIFY(t.frames.size() > 40);
    for (qsizetype f = 0; f < t.frames.size(); ++f) {
        QCOMPARE(t.frames[f].first, f % 2 == 0);
        if (f % 2 == 1) QCOMPARE(t.frames[f].second.left(2), t.frames[f - 1].second.left(2));
    }

    // DO-3 of unit 3, and only there.
    const bool was = fleet.poller(2).status().outputOn(3);
    QSignalSpy written(&fleet, &TFleet::outputWritten);
    QCOMPARE(fleet.writeOutput(2, 3, !was), TFleetPoller::WriteQueued);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 5000);
    QCOMPARE(written[0][3].toInt(), int(TFleetPoller::WriteConfirmed));
    for (int k = 1; k <= 4; ++k) {
        sim.command(QStringLiteral("dev %1").arg(k));
        const int coils = k == 3 ? FleetSimValues::of(k).coils ^ 0x04 : FleetSimValues::of(k).coils;
        QStringList bits;
        for (int n = 1; n <= 4; ++n) bits << QString::number((coils >> (n - 1)) & 1);
        QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils ") + bits.join(u' '));
    }

    // Unit 2's row goes; the others go on over the same connection.
    const std::shared_ptr<TFleetConnection> connection = fleet.poller(0).connection();
    QVERIFY(session.removeRow(1));
    QCOMPARE(fleet.count(), 3);
    const int rounds = fleet.poller(2).status().rounds;
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(2).status().rounds >= rounds + 3, 5000);
    QVERIFY(allOnline(fleet, {0, 1, 2}));
    QCOMPARE(fleet.poller(0).connection(), connection);
    QCOMPARE(connection->connectionsMade(), 1);
    QCOMPARE(trafficOf(sim).connections, 1);
    session.stop();
}

// Unit id 9 behind the gateway answers nothing: its row is off line with
// that said, while units 1 to 3 stay on line, without a time-out, on the one
// connection, however many time-outs unit 9 runs into, and keep reading:
// after each of its time-outs they have the line for an interval.
void TstFleetGateway::silentUnitIsOfflineAlone() {
    SimProcess sim;
    QVERIFY2(startGateway(sim, 3), qPrintable(sim.errorString()));
    TFleetSession session(nullptr);
    TFleet &fleet = session.fleet();
    QCOMPARE(session.addManual(kHost, QString::number(mbapPort(sim)), QStringLiteral("1,2,3,9"), TTcpFraming::Mbap),
             QString());
    fleet.setIntervalMs(250);
    fleet.setTimeoutMs(1000);
    QSignalSpy online(&fleet, &TFleet::onlineChanged);
    session.start();
    const QList<int> answering{0, 1, 2};
    const TFleetStatus &silent = fleet.poller(3).status();
    QVERIFY(runUntil([&] { return allOnline(fleet, answering) && silent.state == TFleetStatus::Offline; }, 20000));
    QList<int> rounds;
    for (int i : answering) rounds << fleet.poller(i).status().rounds;
    const int since = silent.timeouts;
    QVERIFY(runUntil([&] { return silent.timeouts >= since + TFleetPoller::TimeoutsBeforeReconnect + 1; }, 30000));
    for (int i : answering) {
        const TFleetStatus &s = fleet.poller(i).status();
        QCOMPARE(s.state, TFleetStatus::Online);
        QCOMPARE(s.timeouts, 0);
        // A whole interval for them after each of its time-outs: a round at least.
        QVERIFY2(s.rounds - rounds[i] >= silent.timeouts - since,
                 qPrintable(QStringLiteral("row %1: %2 rounds").arg(i).arg(s.rounds - rounds[i])));
    }
    // Only unit 9 ever went off line.
    for (const QList<QVariant> &change : online)
        if (!change[1].toBool()) QCOMPARE(change[0].toInt(), 3);
    QCOMPARE(silent.lastError, resStr(QStringLiteral("resFleetNoAnswer")).arg(1000));
    QVERIFY(!silent.inputs.hasValue() && silent.name.isEmpty());
    QCOMPARE(fleet.poller(0).connection()->connectionsMade(), 1);
    QCOMPARE(trafficOf(sim).connections, 1);
    session.stop();
}

// Debian's pymodbus as the gateway, with unit ids 1 and 2 of its own values
// (tests/fleet/pymodbus_units.py): each row shows its unit's, and a DO
// written on unit 2 reads back there only.
void TstFleetGateway::againstPymodbus() {
    const quint16 port = freeTcpPort();
    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZEQIO_TESTS_DIR "/fleet/pymodbus_units.py"), QString::number(port)});
    QVERIFY(server.waitForStarted(5000));
    QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.waitForReadyRead(100), 15000);
    QCOMPARE(server.readLine().trimmed(), QByteArray("READY"));

    TFleetSession session(nullptr);
    TFleet &fleet = session.fleet();
    QCOMPARE(session.addManual(kHost, QString::number(port), QStringLiteral("1,2"), TTcpFraming::Mbap), QString());
    QCOMPARE(fleet.poller(1).connection(), fleet.poller(0).connection());
    fleet.setIntervalMs(250);
    session.start();
    QVERIFY(runUntil([&] { return allOnline(fleet, {0, 1}); }, 20000));
    for (int u = 1; u <= 2; ++u) {
        const TFleetStatus &s = fleet.poller(u - 1).status();
        QCOMPARE(s.name, QStringLiteral("GW-UNIT-%1").arg(u));
        QCOMPARE(s.kind, 11);  // the eight inputs answered
        QCOMPARE(int(s.bits(s.outputs)), 0x5A ^ (0x33 * u));
        QCOMPARE(int(s.bits(s.inputs)), 0xC3 ^ (0x11 * u));
        QCOMPARE(s.softwareVersion, QStringLiteral("V1.%1.%1").arg(u));
        QCOMPARE(s.hardwareVersion, QStringLiteral("V2.%1").arg(u));
    }
    QSignalSpy written(&fleet, &TFleet::outputWritten);
    const bool was = fleet.poller(1).status().outputOn(1);
    QCOMPARE(fleet.writeOutput(1, 1, !was), TFleetPoller::WriteQueued);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 5000);
    QCOMPARE(written[0][3].toInt(), int(TFleetPoller::WriteConfirmed));
    // Read back in the rounds that follow.
    const int rounds = fleet.poller(1).status().rounds;
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(1).status().rounds >= rounds + 2, 5000);
    QCOMPARE(int(fleet.poller(1).status().bits(fleet.poller(1).status().outputs)), (0x5A ^ 0x66) ^ 0x01);
    QCOMPARE(int(fleet.poller(0).status().bits(fleet.poller(0).status().outputs)), 0x5A ^ 0x33);
    QCOMPARE(fleet.poller(0).connection()->connectionsMade(), 1);
    session.stop();
    server.kill();
    server.waitForFinished(3000);
}

QTEST_GUILESS_MAIN(TstFleetGateway)
#include "tst_fleet_gateway.moc"
