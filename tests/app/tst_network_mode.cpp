// Network mode against a real controller: the tool in one network namespace,
// zeqio-sim in another, both on one bridge, so the search broadcast and the TCP
// connection travel as on a LAN.
#include <QTest>

#include "app/found_devices_model.h"
#include "control/command_strip.h"
#include "control/control_writer.h"
#include "control/io_panel_state.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "network_tool_fixture.h"

class TstNetworkMode : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void searchPickAndRead();

private:
    NetnsLab m_lab;
};

void TstNetworkMode::initTestCase() {
    const bool built =
        m_lab.create({QStringLiteral("tool"), QStringLiteral("sim")}) &&
        m_lab.startSim(QStringLiteral("sim"),
                       {QStringLiteral("--no-serial"), QStringLiteral("--kind"), QStringLiteral("13"),
                        QStringLiteral("--udp-port"), QStringLiteral("48899"), QStringLiteral("--tcp-port"),
                        QStringLiteral("28899"), QStringLiteral("--address"), QStringLiteral("7"),
                        QStringLiteral("--name"), QStringLiteral("hall")});
    if (!built) {
        if (netnsRequired()) QFAIL(qPrintable(QStringLiteral("cannot build network namespaces: ") + m_lab.error()));
        QSKIP(qPrintable(QStringLiteral("network namespaces unavailable: ") + m_lab.error()));
    }
}

void TstNetworkMode::cleanupTestCase() { m_lab.destroy(); }

void TstNetworkMode::searchPickAndRead() {
    {
        NetworkToolFixture tool(m_lab, QStringLiteral("tool"));
        QVERIFY2(tool.entered && tool.shown, qPrintable(m_lab.error()));
        TMainController &c = *tool.main;
        TNetworkMode &net = c.network();
        QVERIFY(c.state().udpSearchEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(c.foundDevices().count(), 1, 5000);
        const QString ip = m_lab.address(QStringLiteral("sim"));
        const TFoundDevicesModel::TRow row = c.foundDevices().rows().first();
        QCOMPARE(row.DevIP, ip);
        QCOMPARE(row.DevName, QStringLiteral("hall"));
        QCOMPARE(row.DevID, QStringLiteral("7"));
        QCOMPARE(c.state().countText(), QStringLiteral("1"));
        QCOMPARE(processState().currentDevId(), 0);

        // Picking the row connects to the controller's TCP server port.
        net.cxLookupUDPSearchPropertiesChange(ip);
        QTRY_VERIFY(c.tcp().isConnected());
        QCOMPARE(c.tcp().remoteAddress(), ip);
        QCOMPARE(c.tcp().remotePort(), quint16(28899));
        QCOMPARE(processState().currentDevId(), 7);
        QCOMPARE(processState().currentDevIp(), ip);
        QVERIFY(c.writer().commandStrip().webpageVisible());

        // "读取参数" goes over the connection.
        TParamGridRow *name = c.grid().row(QStringLiteral("cxMultiEditorRowDevname"));
        c.road().dxBarLargeButtonQueryClick();
        QVERIFY(!c.road().queue().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(c.road().queue().isEmpty(), 30000);
        QCOMPARE(name->cellText(0), QStringLiteral("hall"));
        QVERIFY(c.ioPanel().deviceNameText().endsWith(QStringLiteral("hall")));
        QVERIFY(!c.grid().row(QStringLiteral("cxMultiEditorRowtcpMonitor"))->cellText(0).isEmpty());

        // A new search lists the controller again; the connection stays.
        net.ActionSearchExecute();
        QTRY_COMPARE_WITH_TIMEOUT(c.foundDevices().count(), 1, 5000);
        QVERIFY(c.tcp().isConnected());

        // Back to serial mode: the connection is closed, the list stays.
        c.ActionUseUart();
        QTRY_VERIFY(!c.tcp().isConnected());
        QCOMPARE(c.foundDevices().count(), 1);
    }
}

QTEST_GUILESS_MAIN(TstNetworkMode)
#include "tst_network_mode.moc"
