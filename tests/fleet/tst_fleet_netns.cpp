// The fleet on a LAN: the tool in one network namespace, controllers in
// others on one bridge. The fleet takes the controllers of the main window's
// search, adds one by hand, and polls them beside the main window's own read.
#include <QTest>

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

private:
    NetnsLab m_lab;
    QProcess *m_quiet = nullptr;
};

void TstFleetNetns::initTestCase() {
    const auto sim = [this](const QString &host, const QString &kind, const QString &address, const QString &name) {
        return m_lab.startSim(host, {"--no-serial", "--kind", kind, "--udp-port", "48899", "--tcp-port", "28899",
                                     "--address", address, "--name", name});
    };
    const bool built = m_lab.create({"tool", "press", "pump", "quiet"}) && sim("press", "11", "1", "press") &&
                       sim("pump", "13", "2", "pump") && (m_quiet = sim("quiet", "13", "3", "quiet"));
    if (!built) {
        if (netnsRequired()) QFAIL(qPrintable(QStringLiteral("cannot build network namespaces: ") + m_lab.error()));
        QSKIP(qPrintable(QStringLiteral("network namespaces unavailable: ") + m_lab.error()));
    }
    // It is found by the search but answers no Modbus request.
    m_quiet->write("quiet on\n");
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

QTEST_GUILESS_MAIN(TstFleetNetns)
#include "tst_fleet_netns.moc"
