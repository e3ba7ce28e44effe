#include <QSignalSpy>
#include <QTest>

#include "registers/road_fixture.h"
#include "registers/search_results.h"
#include "registers/sim_session.h"

// The serial address search against a controller at address 7: all 253
// addresses are asked, 100 ms apart, and the controller is listed once.
class TstRoadSerialSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findsTheControllerOnce();
};

void TstRoadSerialSearch::findsTheControllerOnce() {
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "12", "--address", "7", "--tcp-port", "0", "--no-udp"}),
             qPrintable(sim.errorString()));
    RoadFixture f(TProcessState::KindTR8LC);
    f.road->setBaudText("115200");
    QVERIFY(f.comm.Open(sim.serialPath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    QSignalSpy running(f.road.get(), &TDeviceRoad::searchRunningChanged);
    QSignalSpy count(f.road.get(), &TDeviceRoad::deviceCountTextChanged);
    f.road->ActionUartSearch();
    QVERIFY(f.road->searchRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!f.road->searchRunning(), 90000);
    QCOMPARE(running.count(), 2);

    const TSearchResultsModel &results = f.road->searchResults();
    QTRY_COMPARE(results.rowCount(), 1);
    QCOMPARE(results.rows()[0].DevID, 7);
    QCOMPARE(results.rows()[0].DevName, "ZEQ-TR8-LC");
    QCOMPARE(count.last().at(0).toString(), "1");
    QCOMPARE(RoadFixture::messagesOf(f.serialLog, ltTx).size(), 253);
    QVERIFY(RoadFixture::messagesOf(f.serialLog, ltWarn).isEmpty());
    // Address 253 never answered: the search mode stays until something ends it.
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkSearch));
}

QTEST_GUILESS_MAIN(TstRoadSerialSearch)
#include "tst_road_serial_search.moc"
