// The control layer's writes against the controller simulator: each kind of
// write goes through the readiness check, the encoder, the send queue and the
// serial link, and the simulated controller's registers are read back
// through its console.
#include <QSignalSpy>
#include <QTest>

#include "control/control_bench.h"
#include "link/modbus_frame.h"
#include "support/sim_process.h"

namespace {

QList<int> words(std::initializer_list<int> w) { return QList<int>(w); }

QString hexLine(const QByteArray &bytes) { return BufToHexStr(bytes, QStringLiteral(" ")); }

}  // namespace

class TstControlWriterSim : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    std::unique_ptr<ControlBench> bench;

    // Kind 13 (network, analog: every kind of grid row but APN), device 1, on
    // the simulator's pseudo-terminal.
    void start(int kind = 13) {
        QVERIFY2(sim.start({"--kind", QString::number(kind), "--voltage", "--current", "--no-udp", "--tcp-port", "0",
                            "--restart-ms", "300"}),
                 qPrintable(sim.errorString()));
        bench = std::make_unique<ControlBench>(kind);
        QVERIFY(bench->openSerial(sim.serialPath()));
        processState().setCurrentDevId(1);
    }
    // Holding registers as the simulated controller has them.
    QList<int> regs(int first, int count) {
        const QStringList w = sim.request(QStringLiteral("get hr %1 %2").arg(first).arg(count)).split(' ');
        QList<int> out;
        if (w.size() != count + 2 || w[0] != QLatin1String("hr")) return out;
        for (int i = 2; i < w.size(); ++i) out << w[i].toInt();
        return out;
    }
    // A console command that has taken effect when this returns: the
    // simulator runs its stdin in order, and answers the echo after it.
    void simSet(const QString &line) {
        sim.command(line);
        QCOMPARE(sim.request(QStringLiteral("echo done")), QStringLiteral("done"));
    }
    QString coils() { return sim.request(QStringLiteral("get coils")); }
    bool queueRunsEmpty(int timeoutMs = 5000) {
        QDeadlineTimer deadline(timeoutMs);
        while (!bench->road->queue().isEmpty() && !deadline.hasExpired()) QTest::qWait(10);
        return bench->road->queue().isEmpty();
    }
    QStringList sent() const { return ControlBench::lines(bench->serialLog, ltTx); }

private Q_SLOTS:
    void cleanup() {
        bench.reset();
        sim.stop();
    }
    void gridWritesReachTheController_data();
    void gridWritesReachTheController();
    void refusedEditsWriteNothing_data();
    void refusedEditsWriteNothing();
    void typeWithoutEncoderOnlyTicks();
    void deviceCommands();
    void clockSetting();
    void outputSwitchFollowsTheEcho();
    void switchTimingOutSettlesBack();
    void logicCommandWrittenAndReadBack();
    void autoRefreshShowsTheController();
    void manualConsoleInBothModes();
};

void TstControlWriterSim::gridWritesReachTheController_data() {
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("edited");
    QTest::addColumn<int>("first");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("string") << "cxMultiEditorRowDevname" << QStringList{"Pump-7"} << 0 << 4232
                            << (words({0x5075, 0x6D70, 0x2D37}) + QList<int>(13, 0));
    QTest::newRow("data") << "cxMultiEditorRowtcpcPort" << QStringList{"502"} << 0 << 4213 << words({502});
    QTest::newRow("ip") << "cxMultiEditorRowWanIP" << QStringList{"10.0.7.20"} << 0 << 4171
                        << words({0x0A00, 0x0714});
    QTest::newRow("choice") << "cxMultiEditorRow485mode" << QStringList{"1"} << 0 << 176 << words({1});
    QTest::newRow("serial settings") << "cxMultiEditorRow485Param" << QStringList{"115200", "EVEN", "8", "1"} << 1
                                     << 174 << words({0x01C2, 0x001B});
    QTest::newRow("calibration") << "cxMultiEditorRowCalibrationV1" << QStringList{"1005", "7"} << 1 << 199
                                 << words({1005, 7});
    QTest::newRow("listening port") << "cxMultiEditorRowtcpMonitor" << QStringList{"28900"} << 0 << 4214
                                    << words({28900});
}

void TstControlWriterSim::gridWritesReachTheController() {
    QFETCH(QString, rowName);
    QFETCH(QStringList, cells);
    QFETCH(int, edited);
    QFETCH(int, first);
    QFETCH(QList<int>, expected);
    start();
    QVERIFY(regs(first, int(expected.size())) != expected);

    TParamGridRow *row = bench->grid.row(rowName);
    QVERIFY(row && row->exists());
    // The other cells of the row hold what was read before; the operator commits one.
    for (int e = 0; e < cells.size(); ++e)
        if (e != edited) row->setCellText(e, cells[e]);
    row->editCell(edited, cells[edited]);

    QVERIFY(queueRunsEmpty());
    QCOMPARE(regs(first, int(expected.size())), expected);
    QCOMPARE(bench->serialWarnings(), QStringList());
    QCOMPARE(sent().size(), 1);
    if (rowName == QLatin1String("cxMultiEditorRowtcpMonitor")) {
        // The acknowledged port is the one the network link connects to from now on.
        QCOMPARE(processState().tcpServerPort(), quint16(28900));
    }
}

void TstControlWriterSim::refusedEditsWriteNothing_data() {
    QTest::addColumn<QString>("rowName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QStringList>("warnings");
    QTest::newRow("short address") << "cxMultiEditorRowWanIP" << "192.168.1" << true
                                   << QStringList{"数据格式错误，请重新输入！"};
    QTest::newRow("address field no number") << "cxMultiEditorRowWanIP" << "192.168.1.x" << true
                                             << QStringList{"输入的字符不合理！"};
    // The row's own range, as a profile and the command line have it: refused with the reason.
    QTest::newRow("port above 65535") << "cxMultiEditorRowtcpcPort" << "70000" << true
                                      << QStringList{"tcpc远程连接端口(1-65535): \"70000\" cannot be written (not a "
                                                     "whole number from 1 to 65535)."};
    QTest::newRow("port 0") << "cxMultiEditorRowtcpcPort" << "0" << true
                            << QStringList{"tcpc远程连接端口(1-65535): \"0\" cannot be written (not a whole number "
                                           "from 1 to 65535)."};
    QTest::newRow("address 254") << "cxMultiEditorRowmodbusaddr" << "254" << true
                                 << QStringList{"主从机地址(1-253): \"254\" cannot be written (not a whole number "
                                                "from 1 to 253)."};
    QTest::newRow("choice outside its list") << "cxMultiEditorRow485mode" << "3" << true
                                             << QStringList{"Rs485模式(1.主机 2.从机): \"3\" cannot be written (not "
                                                            "one of 1, 2)."};
    QTest::newRow("calibration above 65535") << "cxMultiEditorRowCalibrationV1" << "70000" << true
                                             << QStringList{"电压1自校准  斜率: \"70000 / \" cannot be written (电压1自校准  斜率: not a whole number from 0 to 65535)."};
    QTest::newRow("fraction") << "cxMultiEditorRowtcpcPort" << "502.5" << true << QStringList{"输入的字符不合理！"};
    QTest::newRow("port closed") << "cxMultiEditorRowtcpcPort" << "502" << false << QStringList{"The serial port is not open"};
}

void TstControlWriterSim::refusedEditsWriteNothing() {
    QFETCH(QString, rowName);
    QFETCH(QString, text);
    QFETCH(bool, portOpen);
    QFETCH(QStringList, warnings);
    start();
    if (!portOpen) bench->comm.Close();
    TParamGridRow *row = bench->grid.row(rowName);
    const int first = row->binding()->StartAddr;
    const int count = row->binding()->Len;
    const QList<int> before = regs(first, count);

    row->editCell(0, text);
    QCOMPARE(bench->serialWarnings(), warnings);
    QVERIFY(bench->road->queue().isEmpty());
    QCOMPARE(sent(), QStringList());
    QCOMPARE(regs(first, count), before);
    // The typed value stays in the cell.
    QCOMPARE(row->cellText(0), text);
}

void TstControlWriterSim::typeWithoutEncoderOnlyTicks() {
    start();
    simSet(QStringLiteral("quiet on"));
    // A read waits at the head for its answer.
    const TDataBind *version = bench->map.dataBind(TRegisterMap::KeySoftwareVersion);
    bench->road->enqueueRead(*version, false);
    const TDataBind *head = bench->road->queue().head();
    QCOMPARE(head->Status, TOrderStatus::osWaitResult);
    QCOMPARE(head->FailCount, 0);

    // A row bound to a type the grid does not write queues nothing, but the
    // send step still runs once, which counts as a tick for the waiting read.
    TParamGridRow *row = bench->row("cxMultiEditorRowDevname");
    TDataBind *own = row->binding();
    row->setBinding(bench->map.dataBind(TRegisterMap::KeyDeviceName));
    QCOMPARE(bench->writer->cxVerticalGridParamsEditValueChanged(row, 0), TGridWriter::EditNoEncoder);
    row->setBinding(own);
    QCOMPARE(bench->road->queue().count(), 1);
    QCOMPARE(head->FailCount, 1);
    QCOMPARE(bench->serialWarnings(), QStringList());
}

void TstControlWriterSim::deviceCommands() {
    start();
    // Restore the defaults: a name set behind the tool's back goes.
    simSet(QStringLiteral("set hr 4232 0x4142"));
    QCOMPARE(regs(4232, 1), words({0x4142}));
    QVERIFY(bench->writer->cxButtonRestoreClick());
    QVERIFY(queueRunsEmpty());
    QTRY_COMPARE(regs(4232, 1), words({0x5A45}));  // "ZE" of ZEQ-TR4-LW
    QCOMPARE(sent().last(), hexLine(appendCrc(QByteArray::fromHex("010600B30002"))));

    // Restart: with outputs not held across a restart, an output that was on goes off.
    simSet(QStringLiteral("set hr 182 3"));
    simSet(QStringLiteral("do 1 on"));
    QCOMPARE(coils(), QStringLiteral("coils 1 0 0 0"));
    QVERIFY(bench->writer->cxButtonRestartClick());
    QVERIFY(queueRunsEmpty());
    QTRY_COMPARE(coils(), QStringLiteral("coils 0 0 0 0"));
    QCOMPARE(sent().last(), hexLine(appendCrc(QByteArray::fromHex("010600B30001"))));
    QCOMPARE(bench->serialWarnings(), QStringList());

    // Without a device address nothing is queued.
    processState().setCurrentDevId(0);
    QVERIFY(!bench->writer->cxButtonRestartClick());
    QCOMPARE(bench->serialWarnings(), QStringList{"Please select device ID first."});
}

void TstControlWriterSim::clockSetting() {
    start();
    // Sunday, 24 March 2019, 09:05:07.
    bench->writer->commandStrip().setClock([] { return QDateTime(QDate(2019, 3, 24), QTime(9, 5, 7)); });
    QVERIFY(bench->writer->cxButtonTimingClick());
    QVERIFY(queueRunsEmpty());
    const QList<int> clock = regs(106, 4);
    QCOMPARE(clock.size(), 4);
    QCOMPARE(clock[0], 0x1903);
    QCOMPARE(clock[1], 0x2409);
    // The controller's clock runs on from the time set.
    QVERIFY2(clock[2] >= 0x0507 && clock[2] <= 0x0509, qPrintable(QString::number(clock[2], 16)));
    QCOMPARE(clock[3], 0x0007);
}

void TstControlWriterSim::outputSwitchFollowsTheEcho() {
    start();
    TIoPanelState &io = bench->io;
    QCOMPARE(bench->writer->AbToggleSwitch1MouseDown(2), TIoPanelState::PressQueued);
    QVERIFY(queueRunsEmpty());
    QCOMPARE(coils(), QStringLiteral("coils 0 1 0 0"));
    QVERIFY(io.outputSwitch(2).on);
    QVERIFY(io.outputSwitch(2).enabled);
    QCOMPARE(sent().last(), hexLine(appendCrc(QByteArray::fromHex("01050001FF00"))));

    QCOMPARE(bench->writer->AbToggleSwitch1MouseDown(2), TIoPanelState::PressQueued);
    QVERIFY(queueRunsEmpty());
    QCOMPARE(coils(), QStringLiteral("coils 0 0 0 0"));
    QVERIFY(!io.outputSwitch(2).on);

    // Switches 5 to 8 of a four-channel kind take no press.
    QCOMPARE(bench->writer->AbToggleSwitch1MouseDown(5), TIoPanelState::PressIgnored);
    QVERIFY(bench->road->queue().isEmpty());
}

void TstControlWriterSim::switchTimingOutSettlesBack() {
    start();
    TIoPanelState &io = bench->io;
    simSet(QStringLiteral("quiet on"));
    QCOMPARE(bench->writer->AbToggleSwitch1MouseDown(1), TIoPanelState::PressQueued);
    QVERIFY(io.outputSwitch(1).enabled);
    // Whatever the switch came to show meanwhile, the time-out puts back what
    // it showed before the press.
    io.setSwitchOn(1, true);
    QTRY_VERIFY_WITH_TIMEOUT(bench->road->queue().isEmpty(), 15000);
    QCOMPARE(bench->serialWarnings(), QStringList{"数据超时 01 05 00 00 FF 00 "});
    QVERIFY(!io.outputSwitch(1).on);
    QCOMPARE(coils(), QStringLiteral("coils 0 0 0 0"));

    // The controller back: the next press goes through.
    simSet(QStringLiteral("quiet off"));
    QCOMPARE(bench->writer->AbToggleSwitch1MouseDown(1), TIoPanelState::PressQueued);
    QVERIFY(queueRunsEmpty());
    QVERIFY(io.outputSwitch(1).on);
    QCOMPARE(coils(), QStringLiteral("coils 1 0 0 0"));
}

void TstControlWriterSim::logicCommandWrittenAndReadBack() {
    start();
    TFrameLogicCmd *row = bench->logic.row(0);
    row->setEnableChecked(true);
    row->setConditionIndex(2);  // greater than or equal to the threshold
    row->setInputIndex(0);      // temperature
    row->setThresholdText(QStringLiteral("25.5"));
    row->setOutputIndex(1);     // DO-2
    row->setActionIndex(1);     // Close
    QCOMPARE(row->cxButtonLogicClick(), TFrameLogicCmd::SetQueued);
    QVERIFY(queueRunsEmpty());
    QCOMPARE(regs(142, 4), words({0x5001, 0x0203, 0x3106, 0x0000}));

    // The row is changed on screen without writing, then read back.
    const QString input = row->inputText();
    row->setThresholdText(QStringLiteral("3"));
    row->setOutputIndex(3);
    row->setActionIndex(2);
    bench->road->enqueueRead(*bench->map.dataBind(142), false);
    bench->road->TimerSendTimer();
    QVERIFY(queueRunsEmpty());
    QVERIFY(row->enableChecked());
    QCOMPARE(row->conditionIndex(), 2);
    QCOMPARE(row->inputText(), input);
    QCOMPARE(row->thresholdText(), QStringLiteral("25.5"));
    QCOMPARE(row->outputIndex(), 1);
    QCOMPARE(row->actionIndex(), 1);
    QCOMPARE(row->reservedText(), QStringLiteral("0"));

    // Unticking erases the command on the controller.
    row->setEnableChecked(false);
    QVERIFY(queueRunsEmpty());
    QCOMPARE(regs(142, 4), words({0, 0, 0, 0}));
    QCOMPARE(bench->serialWarnings(), QStringList());
}

void TstControlWriterSim::autoRefreshShowsTheController() {
    start();
    TIoPanelState &io = bench->io;
    simSet(QStringLiteral("di 2 on"));
    simSet(QStringLiteral("do 3 on"));
    io.setAutoRefresh(true);  // the switch "自动刷新"
    QVERIFY(bench->road->refreshTimer().isActive());
    QTRY_VERIFY_WITH_TIMEOUT(io.lamp(2).lit && io.outputSwitch(3).on, 10000);
    QVERIFY(!io.lamp(1).lit);
    // The clock beside "校   时" shows the controller's reading.
    QTRY_VERIFY(bench->writer->commandStrip().clockText().startsWith(QStringLiteral("20")));
    QCOMPARE(bench->serialWarnings(), QStringList());

    // Refreshing cannot go on without the port: the switch goes off.
    bench->comm.Close();
    QTRY_VERIFY_WITH_TIMEOUT(!io.autoRefresh(), 5000);
    QVERIFY(!bench->road->refreshTimer().isActive());
    QCOMPARE(bench->serialWarnings(), QStringList{"The serial port is not open"});

    io.setAutoRefresh(true);
    QVERIFY(bench->road->refreshTimer().isActive());
    io.setAutoRefresh(false);
    QVERIFY(!bench->road->refreshTimer().isActive());
}

void TstControlWriterSim::manualConsoleInBothModes() {
    start();
    // Serial: the link sends the typed bytes with their CRC; the answer is logged as received.
    QCOMPARE(bench->console.cxButtonSendAddCRCClick(QStringLiteral("01 03 00 B4\r\n00 01")), TConsoleFrame::Frame);
    QCOMPARE(sent(), QStringList{hexLine(appendCrc(QByteArray::fromHex("010300B40001")))});
    QTRY_VERIFY(ControlBench::lines(bench->serialLog, ltRxOk).contains(
        hexLine(appendCrc(QByteArray::fromHex("0103020123")))));
    QVERIFY(bench->road->queue().isEmpty());

    // Network, no device picked: refused on the window's console.
    TProcessState &ps = processState();
    ps.setSerialMode(false);
    QString lookup;
    bench->tcp.setLookupText([&lookup] { return lookup; });
    QCOMPARE(bench->console.cxButtonSendHexClick(QStringLiteral("01 03 00 B5 00 01")), TConsoleFrame::Frame);
    QCOMPARE(bench->mainWarnings(), QStringList{"设备未连接，请先搜索设备"});
    QCOMPARE(ControlBench::lines(bench->mainLog, ltTx), QStringList());

    // Network with a device: connected on demand, sent as typed, logged on the window's console.
    lookup = QStringLiteral("127.0.0.1");
    ps.setCurrentDevIp(lookup);
    ps.setTcpServerPort(sim.tcpPort());
    const QByteArray frame = appendCrc(QByteArray::fromHex("010300B50001"));
    QCOMPARE(bench->console.cxButtonSendHexClick(QString::fromLatin1(frame.toHex())), TConsoleFrame::Frame);
    QVERIFY(bench->tcp.isConnected());
    QCOMPARE(ControlBench::lines(bench->mainLog, ltTx), QStringList{hexLine(frame)});
    QTRY_VERIFY(ControlBench::lines(bench->mainLog, ltRxOk).contains(
        hexLine(appendCrc(QByteArray::fromHex("0103020210")))));
    QCOMPARE(bench->serialWarnings(), QStringList());
}

QTEST_MAIN(TstControlWriterSim)
#include "tst_control_writer_sim.moc"
