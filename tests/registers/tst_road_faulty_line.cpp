#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"
#include "registers/factory_cells.h"
#include "registers/road_fixture.h"
#include "support/faulty_line.h"
#include "support/sim_process.h"

namespace {

using TFault = TLineFaults::TFault;
constexpr int kKind = TProcessState::KindTR4LW;
constexpr int kBaud = 115200;
// The request whose answer a fault spoils: the third grid row of the read.
constexpr int kFaultAt = 2;

// Log entries (warnings and hints) made from the resource string `key`.
int logged(const TLogModel &log, const QString &key) {
    const QString head = resStr(key).section(QLatin1Char('%'), 0, 0);
    int n = 0;
    for (int kind : {int(ltWarn), int(ltHint)})
        for (const QString &line : RoadFixture::messagesOf(log, kind)) n += line.startsWith(head) ? 1 : 0;
    return n;
}

// The road has nothing left to do, and the line has nothing left to say:
// no read is queued for longer than the longest silence and a late repeat.
bool roadSettles(const RoadFixture &f, int timeoutMs) {
    QElapsedTimer total;
    total.start();
    int emptyFor = 0;
    while (total.elapsed() < timeoutMs) {
        QTest::qWait(50);
        emptyFor = f.queue().isEmpty() ? emptyFor + 50 : 0;
        if (emptyFor >= 400) return true;
    }
    return false;
}

// What a clean full read shows, by row, the device name and the versions last.
QHash<QString, QStringList> cleanRead(const QStringList &simArgs, QString *error) {
    SimProcess sim;
    if (!sim.start(simArgs + QStringList{"--no-serial"})) {
        *error = sim.errorString();
        return {};
    }
    RoadFixture f(kKind);
    processState().setCurrentDevId(1);
    processState().setSerialMode(false);
    QSignalSpy up(&f.tcp, &TTcpLink::connectedChanged);
    f.tcp.Open(QStringLiteral("127.0.0.1"), sim.tcpPort());
    if (!up.wait(5000) || !f.tcp.isConnected()) {
        *error = QStringLiteral("no connection to the clean controller");
        return {};
    }
    f.road->dxBarLargeButtonQueryClick();
    if (!roadSettles(f, 30000)) {
        *error = QStringLiteral("the clean read did not end");
        return {};
    }
    QHash<QString, QStringList> cells;
    for (TParamGridRow *row : f.grid.existingRows()) cells.insert(row->objectName(), row->cellTexts());
    for (const char *kind : {"name", "sw", "hw"}) cells.insert(QString::fromLatin1(kind), f.eventsOf(kind).mid(0, 1));
    return cells;
}

int timeOuts(const TLogModel &log) {
    return int(RoadFixture::messagesOf(log, ltWarn).filter(QStringLiteral("数据超时")).size());
}

}  // namespace

Q_DECLARE_METATYPE(TLineFaults)

// A full read through a line that echoes, adds noise, cuts answers into
// pieces, or carries answers that are late, repeated, from another address,
// of the wrong length or exceptions: every row holds the controller's value
// or, when its answer never came, none; the log says what happened.
class TstRoadFaultyLine : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { processState().reset(); }
    void fullRead_data();
    void fullRead();
    void networkRefreshAfterRead();
    void distinctRead_data();
    void distinctRead();
    void echoOnAFirstWrite_data();
    void echoOnAFirstWrite();
};

void TstRoadFaultyLine::fullRead_data() {
    QTest::addColumn<bool>("serial");
    QTest::addColumn<TLineFaults>("faults");
    QTest::addColumn<QStringList>("logs");  // resource strings that must have been logged
    QTest::addColumn<bool>("rowLost");      // the faulty request's row is not read

    const auto faults = [](TFault fault, bool echo = false, int piece = 0, int pause = 0) {
        TLineFaults f;
        f.fault = fault;
        f.faultAt = kFaultAt;
        f.echo = echo;
        f.pieceBytes = piece;
        f.pauseMs = pause;
        return f;
    };
    const auto noisy = [&faults](int piece, int pause) {
        TLineFaults f = faults(TFault::None, false, piece, pause);
        f.noiseBefore = QByteArray::fromHex("0155");
        f.noiseAfter = QByteArray::fromHex("FF00");
        return f;
    };

    QTest::newRow("serial, noise around 16-byte pieces 16 ms apart")
        << true << noisy(16, 16) << QStringList{"resAnswerStray"} << false;
    // Pauses longer than the line's read interval (20 ms at this rate).
    QTest::newRow("serial, 20-byte pieces 30 ms apart") << true << faults(TFault::None, false, 20, 30) << QStringList{}
                                                       << false;
    QTest::newRow("serial, 3-byte pieces 2 ms apart") << true << faults(TFault::None, false, 3, 2) << QStringList{} << false;
    QTest::newRow("serial, echo and 7-byte pieces 10 ms apart")
        << true << faults(TFault::None, true, 7, 10) << QStringList{"resAdapterEchoes"} << false;
    QTest::newRow("tcp, noise around 5-byte segments 10 ms apart")
        << false << noisy(5, 10) << QStringList{"resAnswerStray"} << false;
    for (bool serial : {true, false}) {
        const char *link = serial ? "serial" : "tcp";
        QTest::addRow("%s, answered twice", link)
            << serial << faults(TFault::Twice) << QStringList{"resAnswerSuperseded"} << false;
        QTest::addRow("%s, another address first", link)
            << serial << faults(TFault::OtherAddress) << QStringList{"resAnswerOtherAddress"} << false;
        // Dropped as late, and read once more.
        QTest::addRow("%s, late answer", link)
            << serial << faults(TFault::Late) << QStringList{"resLateAnswerReadAgain"} << false;
    }
    QTest::newRow("serial, exception")
        << true << faults(TFault::Exception) << QStringList{"resBlockRefused"} << true;
    QTest::newRow("serial, wrong byte count")
        << true << faults(TFault::WrongCount) << QStringList{"resAnswerWrongLength", "resRowsNotRead"} << true;
}

void TstRoadFaultyLine::fullRead() {
    QFETCH(bool, serial);
    QFETCH(TLineFaults, faults);
    QFETCH(QStringList, logs);
    QFETCH(bool, rowLost);

    SimProcess sim;
    QVERIFY2(sim.start({"--kind", QString::number(kKind), "--tcp-port", "0", "--no-udp", "--baud",
                        QString::number(kBaud)}),
             qPrintable(sim.errorString()));
    TFaultyLine line;
    line.faults = faults;
    RoadFixture f(kKind);
    processState().setCurrentDevId(1);
    if (serial) {
        QVERIFY(line.toSerial(sim.serialPath()));
        QVERIFY(line.listenSerial());
        f.road->setBaudText(QString::number(kBaud));
        QVERIFY(f.comm.Open(line.toolPath(), kBaud, TParity::None, TByteSize::_8, TStopBits::_1));
    } else {
        QVERIFY(line.toTcp(sim.tcpPort()));
        const quint16 port = line.listenTcp();
        QVERIFY(port);
        processState().setSerialMode(false);
        QSignalSpy up(&f.tcp, &TTcpLink::connectedChanged);
        f.tcp.Open(QStringLiteral("127.0.0.1"), port);
        QVERIFY(up.wait(5000) && f.tcp.isConnected());
    }

    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 40000);

    const TLogModel &log = serial ? f.serialLog : f.mainLog;
    for (const QString &key : logs) QVERIFY2(logged(log, key) > 0, qPrintable(key));
    if (faults.echo) QCOMPARE(logged(log, QStringLiteral("resAdapterEchoes")), 1);
    QCOMPARE(timeOuts(log), faults.fault == TFault::Late || faults.fault == TFault::WrongCount ? 1 : 0);

    // Every row holds the controller's value, except the one whose answer never came.
    const auto cells = factoryCells(QStringLiteral("ZEQ-TR4-LW"), sim.tcpPort());
    const QList<TParamGridRow *> rows = f.grid.existingRows();
    for (int i = 0; i < rows.size(); ++i) {
        TParamGridRow *row = rows[i];
        if (rowLost && i == kFaultAt) {
            QVERIFY2(!row->cellValue(0).has_value(), qPrintable(row->objectName()));
            continue;
        }
        const QStringList expected = cells.value(row->objectName());
        QCOMPARE(row->cellTexts().mid(0, expected.size()), expected);
    }
    QCOMPARE(f.eventsOf("name"), QStringList{"name Dev Name:ZEQ-TR4-LW"});
    // A refused row is said as refused, not as "not read (no answer)", and its
    // point says so.
    const bool refused = faults.fault == TFault::Exception;
    QCOMPARE(logged(log, QStringLiteral("resRowsNotRead")), rowLost && !refused ? 1 : 0);
    if (rowLost)
        QCOMPARE(f.road->points().readState(rows[kFaultAt]->objectName()),
                 refused ? TReadState::Refused : TReadState::Unanswered);
}

// Over the network, auto refresh switched on after a full read reads at its
// interval.
void TstRoadFaultyLine::networkRefreshAfterRead() {
    SimProcess sim;
    QVERIFY2(sim.start({"--kind", QString::number(kKind), "--tcp-port", "0", "--no-udp"}),
             qPrintable(sim.errorString()));
    RoadFixture f(kKind);
    processState().setCurrentDevId(1);
    processState().setSerialMode(false);
    processState().setTcpServerPort(sim.tcpPort());
    processState().setCurrentDevIp(QStringLiteral("127.0.0.1"));
    f.tcp.PickDevice(QStringLiteral("127.0.0.1"));
    QTRY_VERIFY(f.tcp.isConnected());
    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 30000);

    int rounds = 0;
    connect(&f.decoder(), &TResponseDecoder::outputsRead, this, [&rounds] { ++rounds; });
    f.road->setAutoRefresh(true);
    QTest::qWait(4 * TDeviceRoad::RefreshIntervalMs + TDeviceRoad::RefreshIntervalMs / 2);
    f.road->setAutoRefresh(false);
    QVERIFY2(rounds >= 3, qPrintable(QString::number(rounds)));
    QCOMPARE(RoadFixture::messagesOf(f.mainLog, ltWarn), QStringList{});
}

// A controller whose every register holds a value of its own, on a line that
// repeats its answers 0, 3 or 20 ms later or delivers one late: every row,
// the name and the versions equal a clean read's. A line that repeats later
// than the short silence says so and is read again under the grown one; the
// late answer's read times out, its answer is dropped as late, and the read
// is made once more.
void TstRoadFaultyLine::distinctRead_data() {
    QTest::addColumn<int>("baud");
    QTest::addColumn<QStringList>("lineFaults");  // the simulator's
    QTest::addColumn<bool>("grows");              // the silence must grow, and the log say so
    QTest::addColumn<int>("lateRequest");         // the request whose answer came late (-1 none)

    for (int baud : {9600, 115200}) {
        QTest::addRow("%d, answered twice at once", baud) << baud << QStringList{"--twice-ms", "0"} << false << -1;
        // Whether a copy 3 ms later falls inside the short silence depends on
        // timers of a millisecond: the rows must hold either way.
        QTest::addRow("%d, answered twice 3 ms apart", baud) << baud << QStringList{"--twice-ms", "3"} << false << -1;
        QTest::addRow("%d, answered twice 20 ms apart", baud) << baud << QStringList{"--twice-ms", "20"} << true << -1;
    }
    for (int baud : {9600, 115200})
        QTest::addRow("%d, one answer late", baud) << baud << QStringList{"--late-answer", "3"} << false << 2;
}

void TstRoadFaultyLine::distinctRead() {
    QFETCH(int, baud);
    QFETCH(QStringList, lineFaults);
    QFETCH(bool, grows);
    QFETCH(int, lateRequest);

    const QStringList simArgs{"--kind", QString::number(kKind), "--tcp-port", "0", "--no-udp", "--distinct"};
    QString error;
    const QHash<QString, QStringList> clean = cleanRead(simArgs, &error);
    QVERIFY2(!clean.isEmpty(), qPrintable(error));

    SimProcess sim;
    QVERIFY2(sim.start(simArgs + lineFaults + QStringList{"--baud", QString::number(baud)}),
             qPrintable(sim.errorString()));
    RoadFixture f(kKind);
    processState().setCurrentDevId(1);
    f.road->setBaudText(QString::number(baud));
    QVERIFY(f.comm.Open(sim.serialPath(), quint32(baud), TParity::None, TByteSize::_8, TStopBits::_1));
    f.road->dxBarLargeButtonQueryClick();
    QVERIFY(roadSettles(f, 60000));

    const QList<TParamGridRow *> rows = f.grid.existingRows();
    for (int i = 0; i < rows.size(); ++i) {
        TParamGridRow *row = rows[i];
        QCOMPARE(f.road->points().readState(row->objectName()), TReadState::Fresh);
        QStringList expected = clean.value(row->objectName());
        // The TCP server port is each controller's own.
        if (row->objectName() == QLatin1String("cxMultiEditorRowtcpMonitor")) expected = {QString::number(sim.tcpPort())};
        QCOMPARE(row->cellTexts(), expected);
    }
    for (const char *kind : {"name", "sw", "hw"}) {
        const QStringList shown = f.eventsOf(kind);
        QVERIFY2(!shown.isEmpty(), kind);
        QCOMPARE(shown.last(), clean.value(QString::fromLatin1(kind)).value(0));
    }
    const int growths = logged(f.serialLog, QStringLiteral("resLineRepeats")) +
                        logged(f.serialLog, QStringLiteral("resLineUnasked")) +
                        logged(f.serialLog, QStringLiteral("resLineLate"));
    if (grows) {
        QVERIFY2(growths > 0, qPrintable(RoadFixture::messagesOf(f.serialLog, ltWarn).join('\n')));
        QVERIFY(logged(f.serialLog, QStringLiteral("resReadingAgain")) > 0);
        QVERIFY(f.comm.answerGuardUs() > TLineDiscipline::silenceUs(quint32(baud)));
        QVERIFY(f.comm.answerGuardUs() <= TLineDiscipline::MaxGuardUs);
    }
    QCOMPARE(timeOuts(f.serialLog), lateRequest >= 0 ? 1 : 0);
    QCOMPARE(logged(f.serialLog, QStringLiteral("resRowsNotRead")), 0);
    // The late row's story: its time-out, its answer dropped when it came,
    // and its read made once more, in that order.
    const QStringList hints = RoadFixture::messagesOf(f.serialLog, ltHint);
    const QStringList readOnceMore = hints.filter(QStringLiteral("reading it once more"));
    if (lateRequest < 0) {
        QCOMPARE(readOnceMore, QStringList{});
        return;
    }
    const TParamGridRow *late = rows[lateRequest];
    const QStringList timedOut = RoadFixture::messagesOf(f.serialLog, ltWarn).filter(QStringLiteral("数据超时 "));
    QCOMPARE(timedOut.size(), 1);
    const QString request = timedOut[0].mid(QStringLiteral("数据超时 ").size()).trimmed();
    QCOMPARE(readOnceMore, QStringList{resStr(QStringLiteral("resLateAnswerReadAgain")).arg(late->caption(0), request)});
    QStringList story;
    for (int i = 0; i < f.serialLog.lineCount(); ++i) {
        if (f.serialLog.continuesEntry(i)) continue;
        const QString text = f.serialLog.entryText(i);
        if (text.startsWith(QStringLiteral("数据超时 ") + request)) story << QStringLiteral("time-out");
        else if (text.startsWith(resStr(QStringLiteral("resAnswerSuperseded")).section(u'%', 0, 0)) ||
                 text.startsWith(resStr(QStringLiteral("resAnswerNoRequest")).section(u'%', 0, 0)))
            story << QStringLiteral("dropped");
        else if (readOnceMore.contains(text)) story << QStringLiteral("read once more");
    }
    QCOMPARE(story, (QStringList{"time-out", "dropped", "read once more"}));
}

// The first thing done after opening the port is switching an output, behind
// an adapter that echoes every request: the echo alone confirms nothing. A
// silent controller lets the write time out (the switch goes back); one that
// answers confirms it after its echo.
void TstRoadFaultyLine::echoOnAFirstWrite_data() {
    QTest::addColumn<bool>("echo");
    QTest::addColumn<bool>("controllerAnswers");
    QTest::newRow("echo, silent controller") << true << false;
    QTest::newRow("echo, controller answers") << true << true;
    QTest::newRow("no echo, controller answers") << false << true;
}

void TstRoadFaultyLine::echoOnAFirstWrite() {
    QFETCH(bool, echo);
    QFETCH(bool, controllerAnswers);
    // Slow enough that the echo's time on the wire and a controller's answer
    // lie far apart, whatever else the machine does.
    constexpr int kSlowBaud = 2400;
    QStringList args{"--kind", QString::number(kKind), "--no-tcp", "--no-udp", "--baud", QString::number(kSlowBaud)};
    if (!controllerAnswers) args << "--no-answer-rate" << "1";
    SimProcess sim;
    QVERIFY2(sim.start(args), qPrintable(sim.errorString()));
    TFaultyLine line;
    line.faults.echo = echo;
    // The echo is complete when the request has gone over the wire (8 bytes).
    line.faults.echoDelayMs = int(TLineDiscipline::wireUs(8, kSlowBaud) * 3 / 4 / 1000);
    QVERIFY(line.toSerial(sim.serialPath()));
    QVERIFY(line.listenSerial());
    RoadFixture f(kKind);
    processState().setCurrentDevId(1);
    f.road->setBaudText(QString::number(kSlowBaud));
    // The pseudo-terminal stands for a wire here: the line and the controller
    // keep a wire's times.
    f.comm.setWireTiming(TCommCtrl::TWireTiming::On);
    QVERIFY(f.comm.Open(line.toolPath(), kSlowBaud, TParity::None, TByteSize::_8, TStopBits::_1));

    QSignalSpy settled(f.road.get(), &TDeviceRoad::requestSettled);
    QSignalSpy timedOut(f.road.get(), &TDeviceRoad::switchTimedOut);
    QVERIFY(f.road->CheckSendReady());
    QVERIFY(f.road->enqueueWrite(quint16(TRegisterMap::KeyOutputs), QByteArray::fromHex("01050000FF00")));
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 20000);

    QCOMPARE(settled.count(), controllerAnswers ? 1 : 0);
    QCOMPARE(timedOut.count(), controllerAnswers ? 0 : 1);
    QCOMPARE(logged(f.serialLog, QStringLiteral("resAdapterEchoes")), echo ? 1 : 0);
    QCOMPARE(f.comm.adapterEchoes(), echo);
}

QTEST_GUILESS_MAIN(TstRoadFaultyLine)
#include "tst_road_faulty_line.moc"
