#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"

#include "registers/road_fixture.h"
#include "registers/sim_session.h"

namespace {

// A TR8-LW that has stopped answering, reached over loopback TCP.
bool connectQuiet(SimProcess &sim, RoadFixture &f) {
    if (!sim.start({"--kind", "11", "--tcp-port", "0", "--no-udp"}) || !simDo(sim, {"quiet on"})) return false;
    processState().setCurrentDevId(1);
    processState().setSerialMode(false);
    processState().setTcpServerPort(sim.tcpPort());
    QSignalSpy up(&f.tcp, &TTcpLink::connectedChanged);
    f.tcp.Open("127.0.0.1", sim.tcpPort());
    return up.wait(5000) && f.tcp.isConnected();
}

}  // namespace

// A controller that stops answering, with the real send timer: each request
// is given up after three ticks with a warning, and the sixth time-out in a
// row empties the queue and stops auto refresh. Slow by nature (four ticks of
// 1.5 s per request), so this is the only test that waits for it.
class TstRoadSilentDevice : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void sixTimeOutsEmptyTheQueueAndStopRefreshing();
    void refreshRoundsToASilentDevice();
};

void TstRoadSilentDevice::sixTimeOutsEmptyTheQueueAndStopRefreshing() {
    SimProcess sim;
    RoadFixture f(TProcessState::KindTR8LW);
    QVERIFY(connectQuiet(sim, f));

    f.road->dxBarLargeButtonQueryClick();
    QCOMPARE(f.queue().count(), kFullReadAnswersTR8LW);
    QList<QByteArray> firstSix;
    for (int i = 0; i < 6; ++i) firstSix << f.queue().at(i)->ToSendBuf;
    QSignalSpy switchedOff(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    f.road->setAutoRefresh(true);

    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 120000);
    QStringList expected;
    for (const QByteArray &frame : firstSix) expected << "数据超时 " + BufToHexStr(frame, " ");
    expected << resStr("resQueueEmptied").arg(6).arg(kFullReadAnswersTR8LW - 6) << resStr("resAutoRefreshStopped");
    const QStringList warnings = f.mainMessages(ltWarn);
    QCOMPARE(warnings.mid(0, expected.size()), expected);
    // The rows the read did not answer are named as not read.
    QCOMPARE(warnings.size(), expected.size() + 1);
    QVERIFY(warnings.last().startsWith(resStr("resRowsNotRead").section('%', 0, 0)));
    QVERIFY(!f.road->refreshTimer().isActive());
    QCOMPARE(switchedOff.count(), 1);
    QCOMPARE(f.road->timeOutCount(), 0);
    // Six requests were sent, each once; the connection still stands.
    QCOMPARE(f.mainMessages(ltTx).size(), 6);
    QVERIFY(f.tcp.isConnected());
}

// Auto refresh alone: its rounds start at their tick, and the send step's
// time-out rules are the same for them. The three refreshed entries of this
// kind time out one by one; the next round follows; the sixth time-out in a
// row empties the queue and stops refreshing.
void TstRoadSilentDevice::refreshRoundsToASilentDevice() {
    SimProcess sim;
    RoadFixture f(TProcessState::KindTR8LW);
    QVERIFY(connectQuiet(sim, f));

    QSignalSpy switchedOff(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    f.road->setAutoRefresh(true);
    // Queued and sent at the first tick.
    QTRY_COMPARE_WITH_TIMEOUT(f.mainMessages(ltTx).size(), 1, 5000);
    QStringList round;
    for (int i = 0; i < f.queue().count(); ++i) round << "数据超时 " + BufToHexStr(f.queue().at(i)->ToSendBuf, " ");
    QCOMPARE(round.size(), 3);

    QTRY_VERIFY_WITH_TIMEOUT(!f.road->refreshTimer().isActive(), 120000);
    QVERIFY(f.queue().isEmpty());
    const QStringList stopped{resStr("resQueueEmptied").arg(6).arg(0), resStr("resAutoRefreshStopped")};
    QCOMPARE(f.mainMessages(ltWarn), round + round + stopped);
    QCOMPARE(switchedOff.count(), 1);
    QCOMPARE(f.road->timeOutCount(), 0);
    QCOMPARE(f.mainMessages(ltTx).size(), 6);
}

QTEST_GUILESS_MAIN(TstRoadSilentDevice)
#include "tst_road_silent_device.moc"
