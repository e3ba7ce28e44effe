#include <QSignalSpy>
#include <QTest>

#include "registers/road_fixture.h"
#include "registers/sim_session.h"

// A controller that stops answering, with the real send timer: each request
// is given up after three ticks with a warning, and the sixth time-out in a
// row empties the queue and stops auto refresh. Slow by nature (four ticks of
// 1.5 s per request), so this is the only test that waits for it.
class TstRoadSilentDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixTimeOutsEmptyTheQueueAndStopRefreshing();
};

void TstRoadSilentDevice::sixTimeOutsEmptyTheQueueAndStopRefreshing() {
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "11", "--tcp-port", "0", "--no-udp"}), qPrintable(sim.errorString()));
    QVERIFY(simDo(sim, {"quiet on"}));
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    processState().setSerialMode(false);
    processState().setTcpServerPort(sim.tcpPort());
    QSignalSpy up(&f.tcp, &TTcpLink::connectedChanged);
    f.tcp.Open("127.0.0.1", sim.tcpPort());
    QVERIFY(up.wait(5000));

    f.road->dxBarLargeButtonQueryClick();
    QCOMPARE(f.queue().count(), kFullReadAnswersTR8LW);
    QList<QByteArray> firstSix;
    for (int i = 0; i < 6; ++i) firstSix << f.queue().at(i)->ToSendBuf;
    QSignalSpy switchedOff(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    f.road->setAutoRefresh(true);

    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 120000);
    QStringList expected;
    for (const QByteArray &frame : firstSix) expected << "数据超时 " + BufToHexStr(frame, " ");
    QCOMPARE(f.mainMessages(ltWarn), expected);
    QVERIFY(!f.road->refreshTimer().isActive());
    QCOMPARE(switchedOff.count(), 0);
    QCOMPARE(f.road->timeOutCount(), 0);
    // Six requests were sent, each once; the connection still stands.
    QCOMPARE(f.mainMessages(ltTx).size(), 6);
    QVERIFY(f.tcp.isConnected());
}

QTEST_GUILESS_MAIN(TstRoadSilentDevice)
#include "tst_road_silent_device.moc"
