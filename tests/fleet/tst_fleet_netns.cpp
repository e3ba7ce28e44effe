// The fleet on a LAN: the tool in one network namespace, controllers in
// others on one bridge. The fleet takes the controllers of the main window's
// search, adds one by hand, and polls them beside the main window's own read;
// it meets controllers with faults of their own (another address, one that
// dies and comes back, outputs switched from elsewhere) and a new search.
#include <QSignalSpy>
#include <QTest>

#include "fleet_sim_values.h"
#include "support/csv_table.h"
#include "fleet/fleet_alarms.h"

#include "app/fleet_session.h"
#include "app/fleet_settings.h"
#include "app/found_devices_model.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "network_tool_fixture.h"

class TstFleetNetns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void searchPollAndReadBeside();
    void writeSendsWhatWasAsked();
    void deathLeavesStaleValuesAndRevivalIsSeenSoon();
    void anotherAddressIsNamed();
    void researchKeepsStandingConnections();
    void alarmsRaisedAndAcknowledged();
    void writeToSeveralWithOneOffline();

private:
    // Runs a simulator command and waits until the simulator has taken it.
    bool command(QProcess *sim, const QString &line);
    // The next line the simulator prints that starts with `prefix`.
    QString reply(QProcess *sim, const QString &line, const QString &prefix);
    // The fleet of the "lab" host, added by hand: controller k on port 28899 + k.
    static void addLab(TFleetSession &session, const QString &ip);

    NetnsLab m_lab;
    QProcess *m_quiet = nullptr;
    QProcess *m_pump = nullptr;
    QProcess *m_fleetSim = nullptr;
    int m_commands = 0;
    // The lab's controllers, from 0: two healthy ones, one answering with
    // another address, one that dies when told.
    enum { Tr8, Tr4, Clash, Mortal, LabSize };
};

bool TstFleetNetns::command(QProcess *sim, const QString &line) {
    const QString done = QStringLiteral("done-%1").arg(++m_commands);
    // Fleet commands answer through the controller they name.
    const QString echo = line.startsWith(QLatin1String("fleet ")) ? line.section(u' ', 0, 1) + QStringLiteral(" echo ") + done
                                                                  : QStringLiteral("echo ") + done;
    return !reply(sim, line + u'\n' + echo, done).isEmpty();
}

QString TstFleetNetns::reply(QProcess *sim, const QString &line, const QString &prefix) {
    sim->readAllStandardOutput();
    sim->write((line + u'\n').toUtf8());
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        while (sim->canReadLine()) {
            const QString l = QString::fromUtf8(sim->readLine()).trimmed();
            if (l.startsWith(prefix)) return l;
        }
        QTest::qWait(10);
    }
    return {};
}

void TstFleetNetns::addLab(TFleetSession &session, const QString &ip) {
    for (int k = 0; k < LabSize; ++k)
        QCOMPARE(session.addManual(ip, QString::number(28899 + k), QString::number(k + 1)), QString());
}

void TstFleetNetns::initTestCase() {
    const auto sim = [this](const QString &host, const QString &kind, const QString &address, const QString &name,
                            const QStringList &more = {}) {
        return m_lab.startSim(host, QStringList{"--no-serial", "--kind", kind, "--udp-port", "48899", "--tcp-port",
                                                "28899", "--address", address, "--name", name} + more);
    };
    const bool built =
        m_lab.create({"tool", "press", "pump", "quiet", "lab"}) && sim("press", "11", "1", "press") &&
        (m_pump = sim("pump", "13", "2", "pump")) && (m_quiet = sim("quiet", "13", "3", "quiet", {"--no-answer-rate", "1"})) &&
        (m_fleetSim = m_lab.startSim("lab", {"--fleet", QString::number(LabSize), "--fleet-kinds", "11,13", "--tcp-port",
                                             "28899", "--address", "1", "--fleet-faults", "3=other:9"}));
    if (!built) {
        if (netnsRequired()) QFAIL(qPrintable(QStringLiteral("cannot build network namespaces: ") + m_lab.error()));
        QSKIP(qPrintable(QStringLiteral("network namespaces unavailable: ") + m_lab.error()));
    }
    // "quiet" is found by the search but answers no Modbus request.
}

void TstFleetNetns::cleanupTestCase() { m_lab.destroy(); }

void TstFleetNetns::searchPollAndReadBeside() {
    {
        NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
        QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
        TMainController &c = *tool.main;
        TNetworkMode &net = c.network();
        QTRY_COMPARE_WITH_TIMEOUT(c.foundDevices().count(), 3, 5000);

        TFleetSession session(&c);
        TFleet &fleet = session.fleet();
        QCOMPARE(fleet.count(), 3);
        // By hand: a second address behind the quiet one's port; the found one
        // is watched already; a wrong address is refused.
        const QString quietIp = m_lab.address(QStringLiteral("quiet"));
        QCOMPARE(session.addManual(quietIp, "28899", "4"), QString());
        QVERIFY(!session.addManual(quietIp, "28899", "3").isEmpty());
        QVERIFY(!session.addManual("10.213.0", "28899", "3").isEmpty());
        QCOMPARE(fleet.count(), 4);
        // Remembered at once, in Cfg.ini [Fleet].
        QCOMPARE(TFleetSettings::load().manual.size(), 1);
        QCOMPARE(TFleetSettings::load().manual.first().ip, quietIp);

        session.start();
        const auto row = [&fleet](const QString &ip, int address = 0) {
            for (int i = 0; i < fleet.count(); ++i)
                if (fleet.poller(i).target().ip == ip && (address == 0 || fleet.poller(i).target().address == address))
                    return i;
            return -1;
        };
        const QString pressIp = m_lab.address(QStringLiteral("press")), pumpIp = m_lab.address(QStringLiteral("pump"));
        const TFleetStatus &press = fleet.poller(row(pressIp)).status();
        const TFleetStatus &pump = fleet.poller(row(pumpIp)).status();
        const TFleetStatus &quiet = fleet.poller(row(quietIp, 3)).status();
        const TFleetStatus &byHand = fleet.poller(row(quietIp, 4)).status();
        QTRY_VERIFY_WITH_TIMEOUT(press.state == TFleetStatus::Online && press.outputs.isFresh() && pump.state == TFleetStatus::Online &&
                                     pump.outputs.isFresh() && quiet.state == TFleetStatus::Offline &&
                                     byHand.state == TFleetStatus::Offline,
                                 15000);
        QCOMPARE(press.name, QStringLiteral("press"));
        QCOMPARE(press.kind, 11);
        QCOMPARE(pump.kind, 13);

        // The main window reads the pump over its own link while the fleet polls.
        net.cxLookupUDPSearchPropertiesChange(pumpIp);
        QTRY_VERIFY(c.tcp().isConnected());
        TParamGridRow *name = c.grid().row(QStringLiteral("cxMultiEditorRowDevname"));
        c.road().dxBarLargeButtonQueryClick();
        qint64 worst = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                worst = std::max(worst, QDateTime::currentMSecsSinceEpoch() - press.lastAnswerMs);
                return c.road().queue().isEmpty();
            }(),
            30000);
        QCOMPARE(name->cellText(0), QStringLiteral("pump"));
        QVERIFY2(worst < 2500, qPrintable(QStringLiteral("press's oldest answer %1 ms").arg(worst)));
        QCOMPARE(pump.timeouts, 0);

        // Opening the press from the fleet picks it in the main window.
        session.openInMain(row(pressIp));
        QCOMPARE(processState().currentDevIp(), pressIp);
        QCOMPARE(processState().currentDevId(), 1);
        QTRY_VERIFY(c.tcp().isConnected() && c.tcp().remoteAddress() == pressIp);

        // The hand-added one is opened with its own address though no search found it.
        session.openInMain(row(quietIp, 4));
        QCOMPARE(processState().currentDevId(), 4);
        QCOMPARE(processState().currentDevIp(), quietIp);
        session.stop();
    }
}


namespace {

int pointIndexOf(const QList<QStringList> &rows, int column, const QString &value, int from = 1) {
    for (int i = from; i < rows.size(); ++i)
        if (rows[i].value(column) == value) return i;
    return -1;
}

}  // namespace

// The question names a state; the write sends exactly that, or nothing when
// the output changed while the question was open. The event log has the
// switch seen from elsewhere and the fleet's own write, each once.
void TstFleetNetns::writeSendsWhatWasAsked() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TFleetSession session(nullptr);
    addLab(session, m_lab.address(QStringLiteral("lab")));
    TFleet &fleet = session.fleet();
    fleet.setIntervalMs(500);
    QTemporaryDir dir;
    const QString events = dir.filePath(QStringLiteral("events.csv"));
    QCOMPARE(session.startRecording(events), QString());
    session.start();
    const TFleetStatus &s = fleet.poller(Tr8).status();
    QTRY_VERIFY_WITH_TIMEOUT(s.outputs.isFresh(), 10000);
    const bool was = s.outputOn(1);
    QCOMPARE(was, bool(FleetSimValues::of(Tr8).coils & 1));
    const auto coil1 = [this] { return reply(m_fleetSim, QStringLiteral("fleet 1 get coils"), QStringLiteral("coils")).section(u' ', 1, 1); };

    const TFleetSession::TWriteAsk ask = session.askWrite(Tr8, 1);
    QVERIFY2(ask.question.contains(QStringLiteral("DO-1")), qPrintable(ask.question));
    QCOMPARE(ask.on, !was);
    // While the question is open, DO-1 is switched elsewhere.
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 1 do 1 %1").arg(was ? "off" : "on")));
    QTRY_VERIFY_WITH_TIMEOUT(s.outputOn(1) != was, 5000);
    QCOMPARE(session.writeOutput(ask), resStr(QStringLiteral("resFleetChangedMeanwhile")).arg(s.name));
    QCOMPARE(coil1(), QString(was ? "0" : "1"));

    // Asked again, the question names what it shows now, and Yes sends that.
    QSignalSpy said(&session, &TFleetSession::message);
    const TFleetSession::TWriteAsk again = session.askWrite(Tr8, 1);
    QCOMPARE(again.on, was);
    QCOMPARE(session.writeOutput(again), QString());
    QTRY_VERIFY_WITH_TIMEOUT(!said.isEmpty(), 5000);
    const QString to = resStr(was ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"));
    QCOMPARE(said.last()[0].toString(), resStr(QStringLiteral("resFleetWritten")).arg("DO-1", s.name, to));
    QCOMPARE(coil1(), QString(was ? "1" : "0"));
    // Rounds read it back without taking it for another change.
    const int rounds = s.rounds;
    QTRY_VERIFY_WITH_TIMEOUT(s.rounds >= rounds + 2, 5000);
    session.stopRecording();

    const QList<QStringList> rows = csvTable(events);
    QVERIFY(!rows.isEmpty());
    QStringList do1;
    for (const QStringList &r : rows)
        if (r.value(1) == s.name && r.value(4) == QLatin1String("DO-1")) do1 << r.mid(5, 2).join(u' ');
    QCOMPARE(do1, (QStringList{QStringLiteral("%1 output_elsewhere").arg(was ? 0 : 1),
                               QStringLiteral("%1 output_written").arg(was ? 1 : 0)}));
    // On line and off line, the latter with what was seen.
    QVERIFY(pointIndexOf(rows, 6, QStringLiteral("online")) > 0);
    const int off = pointIndexOf(rows, 6, QStringLiteral("offline"));
    QVERIFY(off > 0);
    QCOMPARE(rows[off].value(3), QStringLiteral("3"));
    QCOMPARE(rows[off].value(7), resStr(QStringLiteral("resFleetOtherAddress")).arg(9).arg(3));
    session.stop();
}

// A controller that stops answering keeps its last readings, stale, in the
// table and the snapshot; when it answers again it is on line within two
// intervals (counted in the rounds of a healthy neighbour), not after a
// growing back-off.
void TstFleetNetns::deathLeavesStaleValuesAndRevivalIsSeenSoon() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TFleetSession session(nullptr);
    addLab(session, m_lab.address(QStringLiteral("lab")));
    TFleet &fleet = session.fleet();
    fleet.setIntervalMs(500);
    fleet.setTimeoutMs(500);
    session.start();
    const TFleetStatus &m = fleet.poller(Mortal).status();
    const TFleetStatus &healthy = fleet.poller(Tr8).status();
    QTRY_VERIFY_WITH_TIMEOUT(m.inputs.isFresh() && m.outputs.isFresh() && m.temperatures.isFresh(), 10000);
    const FleetSimValues v = FleetSimValues::of(Mortal);
    QCOMPARE(int(m.bits(m.inputs)), v.inputs & 0x0F);
    QCOMPARE(int(m.bits(m.outputs)), v.coils & 0x0F);
    QCOMPARE(TFleetStatus::pair(m.temperatures).first, v.temperature1);
    QCOMPARE(TFleetStatus::pair(m.voltages), std::make_pair(v.voltage1, quint16(v.voltage1 + 1)));
    QCOMPARE(m.softwareVersion, v.software);
    QCOMPARE(m.hardwareVersion, v.hardware);

    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 4 die")));
    QTRY_COMPARE_WITH_TIMEOUT(m.state, TFleetStatus::Offline, 5000);
    QCOMPARE(m.lastError, resStr(QStringLiteral("resFleetNoAnswer")).arg(500));
    for (const TReadState st : {m.inputs.state, m.outputs.state, m.temperatures.state, m.voltages.state})
        QCOMPARE(st, TReadState::Stale);
    QCOMPARE(int(m.bits(m.inputs)), v.inputs & 0x0F);
    QCOMPARE(session.model().index(Mortal, TFleetTableModel::ColInputs).data(TFleetTableModel::PointStateRole).toInt(),
             int(TReadState::Stale));
    QVERIFY(session.model().index(Mortal, TFleetTableModel::ColAnalog).data(TFleetTableModel::StaleRole).toBool());
    QVERIFY(!session.model().index(Tr4, TFleetTableModel::ColAnalog).data(TFleetTableModel::StaleRole).toBool());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("fleet.csv"));
    QCOMPARE(session.exportCsv(path), QString());
    const QList<QStringList> rows = csvTable(path);
    const int at = pointIndexOf(rows, 4, QStringLiteral("4"));
    QVERIFY(at > 0);
    const QStringList &row = rows[at];
    QCOMPARE(row.value(8), QStringLiteral("offline"));
    QCOMPARE(row.value(10), TFleetTableModel::bitsText(m.inputs, 4));
    for (int col : {11, 13, 15}) QCOMPARE(row.value(col), QStringLiteral("stale"));
    QCOMPARE(rows[pointIndexOf(rows, 4, QStringLiteral("2"))].value(11), QStringLiteral("fresh"));

    // Dead long enough that its connection was made anew, then back.
    const int timeouts = m.timeouts;
    QTRY_VERIFY_WITH_TIMEOUT(m.timeouts >= timeouts + TFleetPoller::TimeoutsBeforeReconnect + 1, 10000);
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 4 live")));
    const int since = healthy.rounds;
    QTRY_VERIFY_WITH_TIMEOUT(m.state == TFleetStatus::Online && m.inputs.isFresh(), 10000);
    QVERIFY2(healthy.rounds - since <= 3,
             qPrintable(QStringLiteral("on line again after %1 rounds of a healthy one").arg(healthy.rounds - since)));
    session.stop();
}

// A controller whose answers carry another address is off line with that
// said (a technician looks for an address clash), nothing of it is shown as
// read, and a DO click on it is refused with the reason.
void TstFleetNetns::anotherAddressIsNamed() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TFleetSession session(nullptr);
    const QString ip = m_lab.address(QStringLiteral("lab"));
    addLab(session, ip);
    session.start();
    TFleet &fleet = session.fleet();
    const TFleetStatus &c = fleet.poller(Clash).status();
    QTRY_VERIFY_WITH_TIMEOUT(c.state == TFleetStatus::Offline && fleet.poller(Tr4).status().outputs.isFresh(), 10000);
    QCOMPARE(c.lastError, resStr(QStringLiteral("resFleetOtherAddress")).arg(9).arg(3));
    QVERIFY(c.name.isEmpty() && c.softwareVersion.isEmpty());
    QVERIFY(!c.inputs.hasValue() && !c.outputs.hasValue());
    const TFleetSession::TWriteAsk ask = session.askWrite(Clash, 1);
    QVERIFY(ask.question.isEmpty());
    QCOMPARE(ask.refusal, resStr(QStringLiteral("resFleetNotOnline")).arg(ip, c.lastError));
    // Its neighbours show their own values.
    for (int k : {Tr8, Tr4}) {
        const TFleetStatus &s = fleet.poller(k).status();
        QCOMPARE(s.softwareVersion, FleetSimValues::of(k).software);
        QCOMPARE(s.name, QStringLiteral("ZEQ-%1-%2").arg(k == Tr8 ? "TR8-LW" : "TR4-LW").arg(k + 1));
    }
    session.stop();
}

// A new search with the fleet open: the controller it no longer finds goes,
// one that comes back is added, and those that still stand keep their
// connection and figures.
void TstFleetNetns::researchKeepsStandingConnections() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TMainController &c = *tool.main;
    QTRY_COMPARE_WITH_TIMEOUT(c.foundDevices().count(), 3, 5000);
    TFleetSession session(&c);
    TFleet &fleet = session.fleet();
    QCOMPARE(fleet.count(), 3);
    session.start();
    const QString pressIp = m_lab.address(QStringLiteral("press")), pumpIp = m_lab.address(QStringLiteral("pump"));
    const auto poller = [&fleet](const QString &ip) -> TFleetPoller * {
        for (int i = 0; i < fleet.count(); ++i)
            if (fleet.poller(i).target().ip == ip) return &fleet.poller(i);
        return nullptr;
    };
    TFleetPoller *press = poller(pressIp);
    QTRY_VERIFY_WITH_TIMEOUT(press->status().rounds > 0 && poller(pumpIp)->status().rounds > 0, 10000);
    QSignalSpy removed(&fleet, &TFleet::aboutToRemove), inserted(&fleet, &TFleet::aboutToInsert);

    QVERIFY(command(m_pump, QStringLiteral("quiet on")));
    c.network().ActionSearchExecute();
    QTRY_COMPARE_WITH_TIMEOUT(fleet.count(), 2, 10000);
    QCOMPARE(removed.size(), 1);
    QVERIFY(!poller(pumpIp));
    QCOMPARE(poller(pressIp), press);
    const int rounds = press->status().rounds;

    QVERIFY(command(m_pump, QStringLiteral("quiet off")));
    c.network().ActionSearchExecute();
    QTRY_COMPARE_WITH_TIMEOUT(fleet.count(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(poller(pumpIp) && poller(pumpIp)->status().rounds > 0, 10000);
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(removed.size(), 1);
    QCOMPARE(poller(pressIp), press);
    QCOMPARE(press->status().connections, 1);
    QTRY_VERIFY_WITH_TIMEOUT(press->status().rounds > rounds, 5000);
    QCOMPARE(press->status().timeouts, 0);
    session.stop();
}

// A controller that goes off line and an alarm input that changes each raise
// an alarm; an acknowledged one stays listed until cleared; "alarms only"
// shows the rows with an alarm.
void TstFleetNetns::alarmsRaisedAndAcknowledged() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TFleetSession session(nullptr);
    addLab(session, m_lab.address(QStringLiteral("lab")));
    TFleet &fleet = session.fleet();
    fleet.setIntervalMs(500);
    fleet.setAlarmInput(Tr4, 1, true);
    TFleetAlarms &alarms = session.alarms();
    session.start();
    const TFleetStatus &s = fleet.poller(Tr4).status();
    QTRY_VERIFY_WITH_TIMEOUT(s.inputs.isFresh() && fleet.poller(Clash).status().state == TFleetStatus::Offline, 10000);
    QCOMPARE(alarms.count(), 1);  // the clash
    QVERIFY(alarms.alarms()[0].reason.contains(resStr(QStringLiteral("resFleetOtherAddress")).arg(9).arg(3)));
    // DI-2 is no alarm input: nothing; DI-1 is.
    const bool di1 = s.inputOn(1), di2 = s.inputOn(2);
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 2 di 2 %1").arg(di2 ? "off" : "on")));
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 2 di 1 %1").arg(di1 ? "off" : "on")));
    QTRY_VERIFY_WITH_TIMEOUT(s.inputOn(1) != di1 && s.inputOn(2) != di2, 5000);
    QCOMPARE(alarms.count(), 2);
    const TFleetAlarms::TAlarm input = alarms.alarms()[0];
    QCOMPARE(input.reason, resStr(QStringLiteral("resFleetAlarmInput"))
                               .arg(1)
                               .arg(resStr(di1 ? QStringLiteral("resFleetSwitchOff") : QStringLiteral("resFleetSwitchOn"))));
    QVERIFY(input.controller.startsWith(s.name));
    QCOMPARE(alarms.unacknowledged(), 2);
    const auto mark = [&session](int row) { return session.model().index(row, 0).data(TFleetTableModel::AlarmRole).toInt(); };
    QCOMPARE(mark(Tr4), int(TFleetTableModel::AlarmRaised));
    QCOMPARE(mark(Tr8), int(TFleetTableModel::NoAlarm));

    QVERIFY(alarms.acknowledge(input.id));
    QCOMPARE(alarms.unacknowledged(), 1);
    QCOMPARE(alarms.count(), 2);
    QCOMPARE(mark(Tr4), int(TFleetTableModel::AlarmAcknowledged));
    session.filter().setAlarmsOnly(true);
    QCOMPARE(session.filter().rowCount(), 2);
    alarms.clearAcknowledged();
    QCOMPARE(alarms.count(), 1);
    QCOMPARE(mark(Tr4), int(TFleetTableModel::NoAlarm));
    QCOMPARE(session.filter().shownRows(), QList<int>{Clash});
    session.stop();
}

// One question names every selected controller and the one that cannot be
// written; then one write each, and an outcome per controller.
void TstFleetNetns::writeToSeveralWithOneOffline() {
    NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
    QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
    TFleetSession session(nullptr);
    addLab(session, m_lab.address(QStringLiteral("lab")));
    TFleet &fleet = session.fleet();
    fleet.setIntervalMs(500);
    fleet.setTimeoutMs(500);
    session.start();
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(Tr8).status().outputs.isFresh() && fleet.poller(Tr4).status().outputs.isFresh() &&
                                 fleet.poller(Mortal).status().outputs.isFresh(),
                             10000);
    const auto coil2 = [this](int k) {
        return reply(m_fleetSim, QStringLiteral("fleet %1 get coils").arg(k + 1), QStringLiteral("coils")).section(u' ', 2, 2);
    };
    const QString mortalBefore = coil2(Mortal);
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 4 die")));
    QTRY_COMPARE_WITH_TIMEOUT(fleet.poller(Mortal).status().state, TFleetStatus::Offline, 5000);

    const TFleetSession::TWriteManyAsk ask = session.askWriteMany({Tr8, Tr4, Mortal}, 2, true);
    QCOMPARE(ask.rows, (QList<int>{Tr8, Tr4}));
    QCOMPARE(ask.refused.size(), 1);
    const TFleetStatus &mortal = fleet.poller(Mortal).status();
    QCOMPARE(ask.refused[0], resStr(QStringLiteral("resFleetNotOnline")).arg(mortal.name, mortal.lastError));
    for (int k : {Tr8, Tr4, Mortal}) QVERIFY2(ask.question.contains(fleet.poller(k).status().name), qPrintable(ask.question));
    QSignalSpy said(&session, &TFleetSession::message);
    session.writeMany(ask);
    QTRY_COMPARE_WITH_TIMEOUT(said.size(), 3, 5000);
    QStringList outcomes;
    for (const QList<QVariant> &m : said) outcomes << m[0].toString();
    for (int k : {Tr8, Tr4})
        QVERIFY2(outcomes.contains(resStr(QStringLiteral("resFleetWritten"))
                                       .arg("DO-2", fleet.poller(k).status().name, resStr(QStringLiteral("resFleetSwitchOn")))),
                 qPrintable(outcomes.join(u'\n')));
    QVERIFY(outcomes.contains(ask.refused[0]));
    QCOMPARE(coil2(Tr8), QStringLiteral("1"));
    QCOMPARE(coil2(Tr4), QStringLiteral("1"));
    QCOMPARE(coil2(Mortal), mortalBefore);
    QVERIFY(command(m_fleetSim, QStringLiteral("fleet 4 live")));
    session.stop();
}

QTEST_GUILESS_MAIN(TstFleetNetns)
#include "tst_fleet_netns.moc"
