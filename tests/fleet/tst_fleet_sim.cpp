// The fleet against simulated controllers over loopback TCP: several kinds,
// one silent, one slow, one killed and started again. Each controller is on
// a connection of its own, so the silent one must not age the others.
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "base/resource_strings.h"
#include "fleet/fleet.h"
#include "fleet_sim_values.h"
#include "support/free_port.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

TFleetTarget target(quint16 port, int address) {
    return *fleetTargetOf(QStringLiteral("127.0.0.1"), QString::number(port), QString::number(address));
}

QList<quint16> fleetPorts(const SimProcess &sim) {
    QList<quint16> out;
    const QString line = sim.readyLine();
    const QString list = line.section(QStringLiteral("fleet="), 1).section(u' ', 0, 0).trimmed();
    for (const QString &p : list.split(u',', Qt::SkipEmptyParts)) out << quint16(p.toUInt());
    return out;
}

}  // namespace

class TstFleetSim : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void statesAndIndependence();
    void restartedControllerComesBack();
    void writeReachesOnlyItsController();
    void repeatedAnswersShowNothingFalse();
    void behindAModbusTcpGateway();
    void answersInDoubtAreReadAgain();

private:
    bool startPhoenix();
    const TFleetStatus &status(int i) const { return m_fleet.poller(i).status(); }

    SimProcess m_many, m_silent, m_slow, m_phoenix;
    quint16 m_phoenixPort = 0;
    TFleet m_fleet;
    enum { Tr8, Tr4, Tr8b, Silent, Slow, Phoenix };
};

bool TstFleetSim::startPhoenix() {
    return m_phoenix.start({"--no-serial", "--no-udp", "--tcp-port", QString::number(m_phoenixPort), "--address", "6",
                            "--kind", "11"});
}

void TstFleetSim::initTestCase() {
    QVERIFY2(m_many.start({"--fleet", "3", "--fleet-kinds", "11,13", "--tcp-port", "0", "--address", "1"}),
             qPrintable(m_many.errorString()));
    const QList<quint16> ports = fleetPorts(m_many);
    QCOMPARE(ports.size(), 3);
    QVERIFY(m_silent.start({"--no-serial", "--no-udp", "--tcp-port", "0", "--address", "9"}));
    m_silent.command(QStringLiteral("quiet on"));
    QVERIFY(m_slow.start({"--no-serial", "--no-udp", "--tcp-port", "0", "--address", "5", "--delay-ms", "300"}));
    m_phoenixPort = freeTcpPort();
    QVERIFY2(startPhoenix(), qPrintable(m_phoenix.errorString()));

    m_fleet.setIntervalMs(250);
    m_fleet.setTimeoutMs(2000);
    for (quint16 p : ports) m_fleet.addManual(target(p, 1 + int(ports.indexOf(p))));
    m_fleet.addManual(target(m_silent.tcpPort(), 9));
    m_fleet.addManual(target(m_slow.tcpPort(), 5));
    m_fleet.addManual(target(m_phoenixPort, 6));
    m_fleet.start();
}

void TstFleetSim::statesAndIndependence() {
    QVERIFY(runUntil([this] {
        for (int i : {Tr8, Tr4, Tr8b, Slow, Phoenix})
            if (status(i).state != TFleetStatus::Online || !status(i).outputs.isFresh()) return false;
        return status(Silent).state == TFleetStatus::Offline;
    }, 15000));
    QCOMPARE(status(Tr8).kind, 11);
    QCOMPARE(status(Tr8).points, 8);
    QCOMPARE(status(Tr8).name, QStringLiteral("ZEQ-TR8-LW-1"));
    QCOMPARE(status(Tr4).kind, 13);
    QCOMPARE(status(Tr4).points, 4);
    QVERIFY(status(Tr4).temperatures.isFresh() && status(Tr4).voltages.isFresh());
    QCOMPARE(status(Tr8).temperatures.state, TReadState::NotRead);
    QVERIFY(status(Tr4).softwareVersion.startsWith(u'V'));
    QVERIFY(status(Silent).timeouts >= 1);
    QVERIFY(!status(Silent).lastError.isEmpty());

    // While the silent one keeps timing out, the others' answers stay fresh:
    // far younger than its 2 s time-out.
    qint64 worst = 0;
    QElapsedTimer watch;
    watch.start();
    runUntil([&] {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i : {Tr8, Tr4, Tr8b, Slow}) worst = std::max(worst, now - status(i).lastAnswerMs);
        return watch.elapsed() > 4000;
    }, 5000, 20);
    QVERIFY2(worst < 1500, qPrintable(QStringLiteral("oldest answer %1 ms").arg(worst)));
    QCOMPARE(status(Tr8).timeouts, 0);
    QCOMPARE(status(Slow).timeouts, 0);
    // It takes connections but answers nothing: that is what it is told by.
    QCOMPARE(status(Silent).lastError, resStr(QStringLiteral("resFleetNoAnswer")).arg(2000));
}

void TstFleetSim::restartedControllerComesBack() {
    QTRY_COMPARE_WITH_TIMEOUT(status(Phoenix).state, TFleetStatus::Online, 15000);
    m_phoenix.stop();
    QTRY_COMPARE_WITH_TIMEOUT(status(Phoenix).state, TFleetStatus::Offline, 5000);
    QVERIFY(startPhoenix());
    QTRY_COMPARE_WITH_TIMEOUT(status(Phoenix).state, TFleetStatus::Online, 20000);
    QCOMPARE(status(Tr8).state, TFleetStatus::Online);
    // Its failures while it was away lengthened the pause; back, the next
    // failure pauses the first pause again.
    QCOMPARE(m_fleet.poller(Phoenix).retryPauseMs(), TFleetSchedule::FirstRetryMs);
}

void TstFleetSim::writeReachesOnlyItsController() {
    QTRY_VERIFY_WITH_TIMEOUT(status(Phoenix).state == TFleetStatus::Online && status(Phoenix).outputs.isFresh(), 15000);
    QTRY_VERIFY_WITH_TIMEOUT(status(Slow).outputs.isFresh(), 5000);
    QCOMPARE(m_phoenix.request(QStringLiteral("get coils")), QStringLiteral("coils 0 0 0 0 0 0 0 0"));
    const QString slowBefore = m_slow.request(QStringLiteral("get coils"));

    QSignalSpy written(&m_fleet, &TFleet::outputWritten);
    QCOMPARE(m_fleet.writeOutput(Phoenix, 2, true), TFleetPoller::WriteQueued);
    // One write at a time per controller.
    QCOMPARE(m_fleet.writeOutput(Phoenix, 3, true), TFleetPoller::WriteBusy);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 5000);
    QCOMPARE(written[0][0].toInt(), int(Phoenix));
    QCOMPARE(written[0][1].toInt(), 2);
    QCOMPARE(written[0][2].toBool(), true);   // switched on
    QCOMPARE(written[0][3].toInt(), int(TFleetPoller::WriteConfirmed));
    QVERIFY(status(Phoenix).outputOn(2));
    QCOMPARE(m_phoenix.request(QStringLiteral("get coils")), QStringLiteral("coils 0 1 0 0 0 0 0 0"));
    QCOMPARE(m_slow.request(QStringLiteral("get coils")), slowBefore);

    // Nothing is written to a controller that is off line.
    QCOMPARE(m_fleet.writeOutput(Silent, 1, true), TFleetPoller::WriteNotOnline);
    QCOMPARE(m_fleet.writeOutput(Tr4, 5, true), TFleetPoller::WriteNoSuchOutput);
}

// A repeater that sends every answer again 3 or 20 ms later: its copies meet
// later requests of the same shape (the analog blocks), yet every value shown
// is the controller's own for that point, and the pause after each answer
// grows to cover the copies.
void TstFleetSim::repeatedAnswersShowNothingFalse() {
    SimProcess sim;
    QVERIFY2(sim.start({"--fleet", "4", "--fleet-kinds", "13", "--tcp-port", "0", "--address", "1", "--fleet-faults",
                        "1=twice:3,2=twice:20,3=twice:0"}),
             qPrintable(sim.errorString()));
    const QList<quint16> ports = fleetPorts(sim);
    TFleet fleet;
    fleet.setIntervalMs(250);
    for (int k = 0; k < ports.size(); ++k) fleet.addManual(target(ports[k], k + 1));
    int wrong = 0;
    const auto check = [&] {
        for (int k = 0; k < fleet.count(); ++k) {
            const TFleetStatus &s = fleet.poller(k).status();
            const FleetSimValues v = FleetSimValues::of(k);
            wrong += s.inputs.hasValue() && s.bits(s.inputs) != (v.inputs & 0x0F);
            wrong += s.outputs.hasValue() && s.bits(s.outputs) != (v.coils & 0x0F);
            wrong += s.temperatures.hasValue() && TFleetStatus::pair(s.temperatures).first != v.temperature1;
            wrong += s.voltages.hasValue() && TFleetStatus::pair(s.voltages).first != v.voltage1;
            wrong += s.currents.hasValue() && TFleetStatus::pair(s.currents).first != v.current1;
            wrong += !s.softwareVersion.isEmpty() && s.softwareVersion != v.software;
            wrong += !s.hardwareVersion.isEmpty() && s.hardwareVersion != v.hardware;
        }
    };
    // Every change of a row is looked at, until each has shown ten rounds.
    for (int k = 0; k < fleet.count(); ++k) connect(&fleet.poller(k), &TFleetPoller::changed, this, check);
    fleet.start();
    const auto rounds = [&fleet] {
        QStringList out;
        for (int k = 0; k < fleet.count(); ++k) out << QString::number(fleet.poller(k).status().rounds);
        return out.join(u' ');
    };
    QVERIFY2(runUntil([&] {
        for (int k = 0; k < fleet.count(); ++k)
            if (fleet.poller(k).status().rounds < 10) return false;
        return true;
    }, 30000), qPrintable(rounds()));
    QCOMPARE(wrong, 0);
    // The clean one keeps the short silence after each answer.
    QCOMPARE(fleet.poller(3).connection()->answerGuardUs(), TLineDiscipline::FloorUs);
    QVERIFY(fleet.poller(1).connection()->answerGuardUs() > TLineDiscipline::FloorUs);
    fleet.stop();
}

// A controller added by hand behind a Modbus TCP gateway (the simulator's
// --mbap) is watched and switched as one on its own server is.
void TstFleetSim::behindAModbusTcpGateway() {
    SimProcess sim;
    QVERIFY2(sim.start({"--no-serial", "--no-udp", "--tcp-port", "0", "--mbap", "0", "--kind", "13", "--address", "4"}),
             qPrintable(sim.errorString()));
    const quint16 mbap = quint16(sim.readyLine().section(QStringLiteral("mbap="), 1).section(u' ', 0, 0).toUInt());
    QVERIFY(mbap != 0);
    TFleet fleet;
    fleet.setIntervalMs(250);
    fleet.addManual(*fleetTargetOf(QStringLiteral("127.0.0.1"), QString::number(mbap), QStringLiteral("4"), TTcpFraming::Mbap));
    fleet.start();
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().state == TFleetStatus::Online &&
                                 fleet.poller(0).status().outputs.isFresh(),
                             15000);
    QVERIFY(!fleet.poller(0).status().softwareVersion.isEmpty());
    QSignalSpy written(&fleet, &TFleet::outputWritten);
    QCOMPARE(fleet.writeOutput(0, 3, true), TFleetPoller::WriteQueued);
    QTRY_COMPARE_WITH_TIMEOUT(written.size(), 1, 5000);
    QCOMPARE(written[0][3].toInt(), int(TFleetPoller::WriteConfirmed));
    QCOMPARE(sim.request(QStringLiteral("get coils")).section(u' ', 1, 4), QStringLiteral("0 0 1 0"));
    fleet.stop();
}

// A line that brings one answer again after the round has been shown: the
// link says its answers are in doubt, and the round's values are no longer
// fresh but stale until they are read again, at once (the interval is far
// longer than the test), and then fresh.
void TstFleetSim::answersInDoubtAreReadAgain() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QTcpSocket *peer = nullptr;
    QByteArray pending;
    int inputsAnswered = 0;
    // A TR8 of our own: every read answered with bytes of its own, the
    // second answer to the inputs sent again 30 ms later.
    const auto answer = [&] {
        pending += peer->readAll();
        while (pending.size() >= 8) {
            const QByteArray request = pending.left(8);
            pending.remove(0, 8);
            const quint8 fc = quint8(request[1]);
            const int count = quint8(request[4]) << 8 | quint8(request[5]);
            QByteArray data = fc == FcReadHoldingRegisters ? QByteArray(2 * count, '\x11') : QByteArray(1, '\x5A');
            const QByteArray frame = appendCrc(request.left(2) + char(data.size()) + data);
            peer->write(frame);
            if (fc == FcReadDiscreteInputs && ++inputsAnswered == 2)
                QTimer::singleShot(30, peer, [peer, frame] { peer->write(frame); });
        }
    };
    connect(&server, &QTcpServer::newConnection, this, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, this, answer);
    });
    TFleetPoller poller(target(server.serverPort(), 1));
    poller.setIntervalMs(TFleet::MaxIntervalMs);
    QList<TReadState> seen;
    connect(&poller, &TFleetPoller::changed, this, [&] {
        if (seen.isEmpty() || seen.last() != poller.status().inputs.state) seen << poller.status().inputs.state;
    });
    poller.start();
    QTRY_VERIFY_WITH_TIMEOUT(poller.status().rounds >= 2, 10000);
    QCOMPARE(seen, (QList<TReadState>{TReadState::NotRead, TReadState::Fresh, TReadState::Stale, TReadState::Fresh}));
    QCOMPARE(int(poller.status().bits(poller.status().inputs)), 0x5A);
    QVERIFY(poller.connection()->answerGuardUs() > TLineDiscipline::FloorUs);
    poller.stop();
}

QTEST_GUILESS_MAIN(TstFleetSim)
#include "tst_fleet_sim.moc"
