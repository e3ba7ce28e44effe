#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"

#include "link/modbus_frame.h"
#include "registers/road_fixture.h"
#include "registers/search_results.h"
#include "support/pty_pair.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

QList<quint16> startAddresses(const TSendQueue &q, int from, int to) {
    QList<quint16> out;
    for (int i = from; i < to; ++i) out << q.at(i)->StartAddr;
    return out;
}

// Bytes the road put on a pseudo-terminal; the port writes from the event loop.
QByteArray wire(PtyPair &pty, int count) {
    QByteArray got;
    QDeadlineTimer deadline(3000);
    while (got.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        got += pty.read(count - int(got.size()), 5);
    }
    return got;
}

}  // namespace

// The send queue's road driven tick by tick: what the read command and the
// refresh tick queue, the readiness check, time-outs and the serial search.
// The send step is called directly, as the send timer would (its first tick
// sets an interval of two seconds and more, so the real timer stays out of it).
class TstDeviceRoad : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void queryDataQueuesRowsThenDictionary();
    void readCommandRefusals();
    void readinessCheck();
    void readinessCheckOnTheNetwork();
    void refreshTick();
    void refreshTickRefusals();
    void timeOutAtTheThirdTick();
    void sixTimeOutsEmptyTheQueue();
    void aFrameInBetweenStartsTheCountAgain();
    void timedOutSwitchingIsSetBack();
    void writeRunsTheSendStepAtOnce();
    void intervalFollowsTheBaudText();
    void linkLossEmptiesTheQueue();
    void serialSearch();
    void serialSearchNeedsThePort();
    void fullReadProgressCountsWhatWasQueued_data();
    void fullReadProgressCountsWhatWasQueued();
    void refreshWithoutAPickedController_data();
    void refreshWithoutAPickedController();
    void rowsNotAnsweredAreClearedWhenTheReadEnds();
    void lateAnswerIsReadOnceMore_data();
    void lateAnswerIsReadOnceMore();
};

void TstDeviceRoad::queryDataQueuesRowsThenDictionary() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    QSignalSpy progressShown(f.road.get(), &TDeviceRoad::progressVisibleChanged);
    f.road->QueryData(1);
    const TSendQueue &q = f.queue();
    // For this kind a full read is as many requests as answers are counted.
    QCOMPARE(q.count(), kFullReadAnswersTR8LW);
    QCOMPARE(q.at(0)->ToSendBuf, hex("010310880010"));
    QCOMPARE(q.at(0)->Row, f.grid.row("cxMultiEditorRowDevname"));
    const int rows = int(f.grid.existingRows().size());
    for (int i = 0; i < q.count(); ++i) {
        QCOMPARE(q.at(i)->Opera, TOpera::Tread);
        QVERIFY(!q.at(i)->IsRefresh);
        QCOMPARE(q.at(i)->Row != nullptr, i < rows);
        QCOMPARE(q.at(i)->ToSendBuf.size(), 6);
    }
    QCOMPARE(startAddresses(q, rows, q.count()),
             (QList<quint16>{0, 32, 106, 142, 146, 150, 154, 158, 162, 166, 170, 179, 180, 181, 4232}));
    // The send step ran: the head is on its way.
    QCOMPARE(q.head()->Status, TOrderStatus::osWaitResult);
    QCOMPARE(progressShown.count(), 1);
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
}

void TstDeviceRoad::readCommandRefusals() {
    RoadFixture f(TProcessState::KindTR4LW);
    f.road->dxBarLargeButtonQueryClick();
    QCOMPARE(f.serialMessages(ltWarn), QStringList{"The serial port is not open"});
    PtyPair pty;
    QVERIFY(f.comm.Open(pty.slavePath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    f.road->dxBarLargeButtonQueryClick();
    QCOMPARE(f.serialMessages(ltWarn), (QStringList{"The serial port is not open", "请先选择设备ID"}));
    QVERIFY(f.queue().isEmpty());
    processState().setCurrentDevId(3);
    f.road->dxBarLargeButtonQueryClick();
    QVERIFY(!f.queue().isEmpty());
    QCOMPARE(wire(pty, 8), appendCrc(hex("030310880010")));
}

void TstDeviceRoad::readinessCheck() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setLinkMode(TProcessState::LinkSearch);
    QVERIFY(!f.road->CheckSendReady());
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
    PtyPair pty;
    QVERIFY(f.comm.Open(pty.slavePath(), 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    QVERIFY(!f.road->CheckSendReady());
    processState().setCurrentDevId(1);
    QVERIFY(f.road->CheckSendReady());
    QCOMPARE(f.serialMessages(ltWarn), (QStringList{"The serial port is not open", "Please select device ID first."}));
}

void TstDeviceRoad::readinessCheckOnTheNetwork() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setSerialMode(false);
    QVERIFY(!f.road->CheckSendReady());
    QCOMPARE(f.mainMessages(ltWarn), QStringList{"设备未连接，请先搜索设备"});
    f.road->dxBarLargeButtonQueryClick();
    QCOMPARE(f.mainMessages(ltWarn).size(), 2);
    QVERIFY(f.queue().isEmpty());
}

void TstDeviceRoad::refreshTick() {
    RoadFixture f(TProcessState::KindTR4LW);
    PtyPair pty;
    QVERIFY(f.comm.Open(pty.slavePath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    processState().setCurrentDevId(2);
    f.road->setAutoRefresh(true);
    f.road->tmrRefreshTimer();
    // The refreshed entries only, for the current device; the tick runs the
    // send step once, so the first is on its way at once.
    const TSendQueue &q = f.queue();
    QCOMPARE(startAddresses(q, 0, q.count()), (QList<quint16>{0, 32, 80, 88, 106}));
    for (int i = 0; i < q.count(); ++i) {
        QVERIFY(q.at(i)->IsRefresh);
        QCOMPARE(q.at(i)->DevId, quint8(2));
        QCOMPARE(q.at(i)->Status, i == 0 ? TOrderStatus::osWaitResult : TOrderStatus::osUnExecuted);
        QCOMPARE(q.at(i)->FailCount, 0);
    }
    QCOMPARE(wire(pty, 8), appendCrc(hex("020100000004")));
    // With requests still queued the next tick adds none, and takes no tick
    // from the request waiting for its answer.
    f.road->tmrRefreshTimer();
    QCOMPARE(q.count(), 5);
    QCOMPARE(q.head()->FailCount, 0);
    QVERIFY(f.road->autoRefresh());

    // With the current inputs fitted the current block is refreshed instead.
    RoadFixture g(TProcessState::KindTR4LC, true);
    PtyPair pty2;
    QVERIFY(g.comm.Open(pty2.slavePath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    processState().setCurrentDevId(2);
    g.road->tmrRefreshTimer();
    QCOMPARE(startAddresses(g.queue(), 0, g.queue().count()), (QList<quint16>{0, 32, 80, 96, 106}));
}

void TstDeviceRoad::refreshTickRefusals() {
    RoadFixture f(TProcessState::KindTR8LC);
    QSignalSpy off(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    f.road->setAutoRefresh(true);
    f.road->tmrRefreshTimer();
    QVERIFY(!f.road->autoRefresh());
    QCOMPARE(off.count(), 1);
    PtyPair pty;
    QVERIFY(f.comm.Open(pty.slavePath(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    f.road->setAutoRefresh(true);
    f.road->tmrRefreshTimer();
    QVERIFY(!f.road->autoRefresh());
    QCOMPARE(off.count(), 2);
    QCOMPARE(f.serialMessages(ltWarn), (QStringList{"The serial port is not open", "请选择设备ID"}));
    QVERIFY(f.queue().isEmpty());
}

void TstDeviceRoad::timeOutAtTheThirdTick() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyDeviceName), false);  // sent at once
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osWaitResult);
    f.road->TimerSendTimer();
    f.road->TimerSendTimer();
    QCOMPARE(f.queue().count(), 1);
    QCOMPARE(f.queue().head()->FailCount, 2);
    f.road->TimerSendTimer();  // the third tick after sending
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(f.serialMessages(ltWarn).filter("数据超时"), QStringList{"数据超时 01 03 10 88 00 10 "});
    f.road->TimerSendTimer();
    QCOMPARE(f.serialMessages(ltWarn).filter("数据超时").size(), 1);
    QCOMPARE(f.road->timeOutCount(), 1);

    // On the network the warning goes to the window's console.
    processState().setSerialMode(false);
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyInputs), false);
    for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
    QCOMPARE(f.mainMessages(ltWarn), QStringList{"数据超时 01 02 00 20 00 08 "});
    QCOMPARE(f.road->sendTimer().interval(), 1500);
}

void TstDeviceRoad::sixTimeOutsEmptyTheQueue() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    f.road->QueryData(1);
    f.road->setAutoRefresh(true);
    QSignalSpy off(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    int ticks = 0;
    while (!f.queue().isEmpty() && ticks < 100) {
        f.road->TimerSendTimer();
        ++ticks;
    }
    // Each of the six: sent, then three ticks.
    QCOMPARE(ticks, 6 * (TDeviceRoad::TimeOutTicks + 1) - 1);
    const QStringList timeOuts = f.serialMessages(ltWarn).filter("数据超时");
    QCOMPARE(timeOuts.size(), 6);
    QCOMPARE(timeOuts.first(), "数据超时 01 03 10 88 00 10 ");
    QCOMPARE(f.road->timeOutCount(), 0);
    QVERIFY(!f.road->refreshTimer().isActive());
    // Refreshing stops with its switch, and the operator reads why.
    QCOMPARE(off.count(), 1);
    const QStringList warnings = f.serialMessages(ltWarn);
    QCOMPARE(warnings.filter(resStr("resQueueEmptied").arg(6).arg(kFullReadAnswersTR8LW - 6)).size(), 1);
    QCOMPARE(warnings.filter(resStr("resAutoRefreshStopped")).size(), 1);
}

void TstDeviceRoad::aFrameInBetweenStartsTheCountAgain() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    f.road->QueryData(1);  // the first request goes out
    auto ticks = [&f](int n) {
        for (int tick = 0; tick < n; ++tick) f.road->TimerSendTimer();
    };
    ticks(TDeviceRoad::TimeOutTicks);
    // Each of the next: sent at a tick, then three ticks.
    for (int i = 1; i < 5; ++i) ticks(TDeviceRoad::TimeOutTicks + 1);
    QCOMPARE(f.road->timeOutCount(), 5);
    // The sixth request waits for its tick: a frame now belongs to nothing,
    // but it still shows the device is alive.
    QCOMPARE(f.queue().head()->Status, TOrderStatus::osUnExecuted);
    f.answerIn(RoadFixture::answer(3, hex("0001")));
    QCOMPARE(f.road->timeOutCount(), 0);
    for (int i = 0; i < 5; ++i) ticks(TDeviceRoad::TimeOutTicks + 1);
    QCOMPARE(f.serialMessages(ltWarn).filter("数据超时").size(), 10);
    QCOMPARE(f.queue().count(), kFullReadAnswersTR8LW - 10);
}

void TstDeviceRoad::timedOutSwitchingIsSetBack() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    QSignalSpy setBack(f.road.get(), &TDeviceRoad::switchTimedOut);
    QVERIFY(f.road->enqueueWrite(TRegisterMap::KeyOutputs, hex("01050002FF00")));  // output 3 on
    for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
    QCOMPARE(setBack.count(), 1);
    QCOMPARE(setBack.at(0).at(0).toByteArray(), hex("01050002FF00"));

    // A read of the outputs carries the same write code but switched nothing.
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyOutputs), false);
    for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(f.serialMessages(ltWarn).filter("数据超时").size(), 2);
    QCOMPARE(setBack.count(), 1);
}

void TstDeviceRoad::writeRunsTheSendStepAtOnce() {
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(4);
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyInputs), false);  // sent at once
    TParamGridRow *row = f.grid.row("cxMultiEditorRowmodbusaddr");
    QVERIFY(f.road->enqueueWrite(row, hex("041000B10001020005")));
    // Queuing the write is no tick for the read waiting ahead of it: several
    // requests queued at once must not time out the first one.
    QCOMPARE(f.queue().count(), 2);
    QCOMPARE(f.queue().head()->FailCount, 0);
    const TDataBind *write = f.queue().at(1);
    QCOMPARE(write->Opera, TOpera::TWrite);
    QCOMPARE(write->Row, row);
    QCOMPARE(write->DevId, quint8(4));
    QCOMPARE(write->FunCodeW, quint8(16));
    QCOMPARE(write->Status, TOrderStatus::osUnExecuted);
    QVERIFY(!f.road->enqueueWrite(quint16(1234), hex("01")));
    QVERIFY(!f.road->enqueueWrite(static_cast<TParamGridRow *>(nullptr), hex("01")));
}

void TstDeviceRoad::intervalFollowsTheBaudText() {
    RoadFixture f(TProcessState::KindTR8LW);
    QCOMPARE(f.road->sendTimer().interval(), TDeviceRoad::FirstSendIntervalMs);
    QVERIFY(f.road->sendTimer().isActive());
    f.road->setBaudText("9600");
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyInputs), false);
    QCOMPARE(f.road->sendTimer().interval(), 2101);
    f.road->setBaudText("115200");
    f.road->TimerSendTimer();
    QCOMPARE(f.road->sendTimer().interval(), 2026);
    // Typed nonsense keeps the interval positive.
    f.road->setBaudText("abc");
    f.road->TimerSendTimer();
    QCOMPARE(f.road->sendTimer().interval(), 2101);
    f.road->setBaudText("12");
    f.road->TimerSendTimer();
    QCOMPARE(f.road->sendTimer().interval(), 2101);
    QVERIFY(f.road->sendTimer().isActive());
}

void TstDeviceRoad::linkLossEmptiesTheQueue() {
    RoadFixture f(TProcessState::KindTR8LW);
    f.road->QueryData(1);
    QVERIFY(!f.queue().isEmpty());
    const int queued = f.queue().count();
    f.tcp.Close();
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(f.mainMessages(ltWarn), QStringList{resStr("resRequestsDropped").arg(queued)});
}

void TstDeviceRoad::serialSearch() {
    RoadFixture f(TProcessState::KindTR4LW);
    PtyPair pty;
    QVERIFY(f.comm.Open(pty.slavePath(), 9600, TParity::None, TByteSize::_8, TStopBits::_1));
    processState().setCurrentDevId(5);
    f.road->setBaudText("9600");
    QSignalSpy running(f.road.get(), &TDeviceRoad::searchRunningChanged);
    QSignalSpy count(f.road.get(), &TDeviceRoad::deviceCountTextChanged);
    QSignalSpy listShown(f.road.get(), &TDeviceRoad::addressListShown);
    // Whatever was queued goes.
    f.road->enqueueRead(*f.map.dataBind(TRegisterMap::KeyInputs), false);
    QCOMPARE(wire(pty, 8), appendCrc(hex("050200200004")));
    f.road->ActionUartSearch();
    QCOMPARE(count.count(), 1);
    QCOMPARE(count.at(0).at(0).toString(), "0");
    QCOMPARE(listShown.count(), 1);
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkSearch));
    QCOMPARE(processState().currentDevId(), 0);
    QCOMPARE(f.queue().count(), 253);
    for (int i = 0; i < 253; ++i) {
        QCOMPARE(int(f.queue().at(i)->DevId), i + 1);
        QCOMPARE(f.queue().at(i)->ToSendBuf, readFrame(quint8(i + 1), 3, 4232, 16));
    }
    QCOMPARE(running.count(), 1);
    QVERIFY(running.at(0).at(0).toBool());

    // One request a tick, sent and forgotten, 100 ms apart at 9600 baud.
    f.road->TimerSendTimer();
    QCOMPARE(f.queue().count(), 252);
    QCOMPARE(f.road->sendTimer().interval(), 100);
    QCOMPARE(wire(pty, 8), appendCrc(hex("010310880010")));
    for (int i = 1; i < 253; ++i) f.road->TimerSendTimer();
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(running.count(), 2);
    QVERIFY(!running.at(1).at(0).toBool());
    // Still searching until the last address answers or anything ends it.
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkSearch));

    // "停止" ends it at once.
    f.road->ActionUartSearch();
    QCOMPARE(f.queue().count(), 253);
    f.road->ActionUartStop();
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
    QCOMPARE(running.count(), 4);
    QVERIFY(!running.last().at(0).toBool());
}

void TstDeviceRoad::serialSearchNeedsThePort() {
    RoadFixture f(TProcessState::KindTR4LW);
    processState().setCurrentDevId(5);
    QSignalSpy count(f.road.get(), &TDeviceRoad::deviceCountTextChanged);
    QSignalSpy listShown(f.road.get(), &TDeviceRoad::addressListShown);
    f.road->ActionUartSearch();
    QCOMPARE(f.serialMessages(ltWarn), QStringList{"The serial port is not open"});
    // The typed address and the count stay as they were.
    QCOMPARE(count.count(), 0);
    QCOMPARE(listShown.count(), 0);
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(processState().currentDevId(), 5);
    QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
}

void TstDeviceRoad::fullReadProgressCountsWhatWasQueued_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("currentInputs");
    QTest::newRow("TR8-LW") << int(TProcessState::KindTR8LW) << false;
    QTest::newRow("TR8-LC") << int(TProcessState::KindTR8LC) << false;
    QTest::newRow("TR4-LW") << int(TProcessState::KindTR4LW) << false;
    QTest::newRow("TR4-LC") << int(TProcessState::KindTR4LC) << false;
    QTest::newRow("TR4-LW, current inputs") << int(TProcessState::KindTR4LW) << true;
}

// Each answer of a full read moves the bar by one share of the requests the
// read queued, whatever the kind and its options make of it: from one share
// at the first answer to 100 % at the last.
void TstDeviceRoad::fullReadProgressCountsWhatWasQueued() {
    QFETCH(int, kind);
    QFETCH(bool, currentInputs);
    RoadFixture f(kind, currentInputs, RoadFixture::Links::Fake);
    processState().setCurrentDevId(1);
    QSignalSpy progress(f.road.get(), &TDeviceRoad::progressChanged);
    f.road->QueryData(1);
    const int total = f.queue().count();
    for (int guard = 0; !f.queue().isEmpty() && guard < 200; ++guard) {
        const TDataBind *head = f.queue().head();
        const int bytes = head->FunCodeR == FcReadHoldingRegisters ? 2 * head->Len : (head->Len + 7) / 8;
        f.answerIn(RoadFixture::answer(head->FunCodeR, QByteArray(bytes, '\0')));
    }
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(f.fakeSerial.sent.size(), total);
    QCOMPARE(progress.count(), total);
    for (int i = 0; i < total; ++i) QCOMPARE(progress.at(i).at(0).toInt(), (i + 1) * 100 / total);
    QCOMPARE(progress.last().at(0).toInt(), 100);
}

void TstDeviceRoad::refreshWithoutAPickedController_data() {
    QTest::addColumn<QString>("ip");
    // The device address may come from the settings file; the controller's
    // address only from picking one.
    QTest::newRow("nothing picked") << QString();
    QTest::newRow("not an address") << "controller";
    QTest::newRow("three fields") << "192.168.1";
}

// Auto refresh on the network before a controller was picked: the first tick
// switches it off with one clear warning, instead of a socket refusal at
// every tick.
void TstDeviceRoad::refreshWithoutAPickedController() {
    QFETCH(QString, ip);
    RoadFixture f(TProcessState::KindTR8LW);
    processState().setSerialMode(false);
    processState().setCurrentDevId(1);
    processState().setCurrentDevIp(ip);
    QSignalSpy off(f.road.get(), &TDeviceRoad::autoRefreshSwitchedOff);
    f.road->setRefreshInterval(20);
    f.road->setAutoRefresh(true);
    QTRY_VERIFY(!f.road->autoRefresh());
    QTest::qWait(200);
    QCOMPARE(off.count(), 1);
    QCOMPARE(f.mainMessages(ltWarn),
             QStringList{"Auto refresh is off: search the network and pick a controller first."});
    QVERIFY(f.mainMessages(ltTx).isEmpty());
    QVERIFY(f.queue().isEmpty());
}

// The grid still shows an earlier read when the controller stops answering
// part-way through the next one: the rows it answered show the new values,
// the others show nothing rather than the old values as if fresh, and are
// named.
void TstDeviceRoad::rowsNotAnsweredAreClearedWhenTheReadEnds() {
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    processState().setCurrentDevId(1);
    const QList<TParamGridRow *> rows = f.grid.existingRows();
    for (TParamGridRow *row : rows)
        for (int e = 0; e < row->editorCount(); ++e) row->setCellText(e, QStringLiteral("old"));
    f.road->QueryData(1);
    constexpr int answered = 3;
    QList<TParamGridRow *> answeredRows;
    for (int i = 0; i < answered; ++i) {
        const TDataBind *head = f.queue().head();
        answeredRows << head->Row;
        const int bytes = head->FunCodeR == FcReadHoldingRegisters ? 2 * head->Len : (head->Len + 7) / 8;
        f.answerIn(RoadFixture::answer(head->FunCodeR, QByteArray(bytes, '\0')));
    }
    // Silence from here: the sixth time-out in a row ends the read.
    for (int guard = 0; !f.queue().isEmpty() && guard < 100; ++guard) f.road->TimerSendTimer();
    QVERIFY(f.queue().isEmpty());
    // The read is over at the latest at the tick that finds the queue empty.
    f.road->TimerSendTimer();

    QStringList unread;
    for (TParamGridRow *row : rows) {
        const bool wasAnswered = answeredRows.contains(row);
        if (!wasAnswered) unread << row->caption(0);
        for (int e = 0; e < row->editorCount(); ++e) {
            const std::optional<QString> v = row->cellValue(e);
            QVERIFY2(wasAnswered ? v && *v != QLatin1String("old") : !v, qPrintable(row->objectName()));
        }
    }
    QCOMPARE(f.serialMessages(ltWarn).filter(resStr("resRowsNotRead").arg(unread.join(", "))).size(), 1);
}

void TstDeviceRoad::lateAnswerIsReadOnceMore_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("sends");          // reads of the clock put on the line
    QTest::addColumn<bool>("readOnceMore");  // the log says the late answer's read is made once more
    QTest::addColumn<bool>("fresh");         // the clock ends read; else unanswered and named
    QTest::newRow("late, then answered in time") << QStringList{"time-out", "late", "answer"} << 2 << true << true;
    QTest::newRow("refused late, then answered") << QStringList{"time-out", "late refusal", "answer"} << 2 << true
                                                 << true;
    // Once per read: a controller that is always late is not asked for ever.
    QTest::newRow("late twice") << QStringList{"time-out", "late", "time-out", "late", "end"} << 2 << true << false;
    QTest::newRow("a frame that answers another read")
        << QStringList{"time-out", "another frame", "end"} << 1 << false << false;
    QTest::newRow("late on the other link") << QStringList{"time-out", "late, network", "end"} << 1 << false << false;
    // The read has been summed up: what comes now is no news of it.
    QTest::newRow("late after the read ended") << QStringList{"time-out", "end", "late"} << 1 << false << false;
    QTest::newRow("no read timed out") << QStringList{"late", "answer"} << 1 << false << true;
}

// A read times out and its answer then comes, too late to be taken: the link
// drops it, and the road makes that read once more rather than leave a point
// the controller did answer unread.
void TstDeviceRoad::lateAnswerIsReadOnceMore() {
    QFETCH(QStringList, steps);
    QFETCH(int, sends);
    QFETCH(bool, readOnceMore);
    QFETCH(bool, fresh);
    RoadFixture f(TProcessState::KindTR8LW, false, RoadFixture::Links::Fake);
    const QByteArray clock = hex("2405170930000005");
    const QByteArray request = hex("0103006A0004");
    f.queued(*f.map.dataBind(TRegisterMap::KeyClock));
    const auto dropped = [&f](TFakeLink &link, const QByteArray &frame, TAnswerAssembler::TWhy why) {
        TAnswerAssembler::TEvent e;
        e.kind = TAnswerAssembler::TKind::Noise;
        e.bytes = appendCrc(frame);
        e.why = why;
        Q_EMIT link.frameDropped(e);
        // The road takes it up once the link is done with what arrived.
        QCoreApplication::sendPostedEvents(f.road.get(), QEvent::MetaCall);
    };
    for (const QString &step : steps) {
        if (step == "time-out") {
            for (int tick = 0; tick < TDeviceRoad::TimeOutTicks; ++tick) f.road->TimerSendTimer();
        } else if (step == "late") {
            dropped(f.fakeSerial, hex("010308") + clock, TAnswerAssembler::TWhy::NoRequest);
        } else if (step == "late refusal") {
            dropped(f.fakeSerial, hex("018302"), TAnswerAssembler::TWhy::NoRequest);
        } else if (step == "another frame") {
            dropped(f.fakeSerial, hex("01030200B4"), TAnswerAssembler::TWhy::NoRequest);
        } else if (step == "late, network") {
            dropped(f.fakeNetwork, hex("010308") + clock, TAnswerAssembler::TWhy::NoRequest);
        } else if (step == "answer") {
            f.answerIn(RoadFixture::answer(FcReadHoldingRegisters, clock));
        } else if (step == "end") {
            f.road->TimerSendTimer();
        }
    }
    QCOMPARE(f.fakeSerial.sent, QList<QByteArray>(sends, appendCrc(request)));
    QVERIFY(f.queue().isEmpty());
    QCOMPARE(f.serialMessages(ltHint).filter(QStringLiteral("Late answer")),
             readOnceMore ? QStringList{"Late answer to the clock (01 03 00 6A 00 04) dropped after its time-out; "
                                        "reading it once more"}
                          : QStringList{});
    const TPointState &state = f.road->points().state(QStringLiteral("clock"));
    QCOMPARE(state.state, fresh ? TReadState::Fresh : TReadState::Unanswered);
    if (fresh) QCOMPARE(state.value, clock);
    f.road->TimerSendTimer();
    QCOMPARE(f.serialMessages(ltWarn).filter(resStr("resRowsNotRead").arg("the clock")).size(), fresh ? 0 : 1);
}

QTEST_GUILESS_MAIN(TstDeviceRoad)
#include "tst_device_road.moc"
