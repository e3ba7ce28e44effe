/*
 * Checks the state behind an I/O panel without any widget: lamps, output switches, analog
 * indicators, and the scale and drawing arithmetic they rely on. A press on a switch emits
 * writeRequested with a frame but leaves the shown state alone; a later echo or time-out settles
 * it, with the switch number taken from the frame that was sent. Polled values enter through
 * showInputBits, showOutputBits and showAnalogBlock, and must not cause writes. Each panel test
 * builds its own state object, which matters because a layout can be applied only once per object.
 */
#include <QSignalSpy>
#include <QTest>

#include "base/process_state.h"
#include "control/analog_scale.h"
#include "control/indicator_geometry.h"
#include "control/io_panel_state.h"

using S = TIoPanelState;

class TstIoPanelState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void layoutByKind_data();
    void layoutByKind();
    void layoutAppliesOnce();
    void pressFrames_data();
    void pressFrames();
    void pressRefusals();
    void pressKeepsSwitchDisabledWhileHandled();
    void settleOnEchoAndTimeout_data();
    void settleOnEchoAndTimeout();
    void inputAndOutputBits();
    void analogBlocks();
    void scales_data();
    void scales();
    void dialGeometry();
    void thermometerGeometry();
    void autoRefresh();
};

void TstIoPanelState::layoutByKind_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<bool>>("options");     // IsEletric1, IsEletric2, IsVoltage1, IsVoltage2
    QTest::addColumn<int>("activePoints");        // lamps and switches 1..n active
    QTest::addColumn<QList<bool>>("indicators");  // active: Meter1, Meter4, Meter5, Meter8, Thermo4, Thermo3
    const QList<bool> defaults{false, false, true, true};
    QTest::newRow("TR8-LW") << 11 << defaults << 8 << QList<bool>{false, false, false, false, false, false};
    // All four options are set, yet no indicator is active: for the eight-channel kinds in this
    // table the options have no effect on the meters.
    QTest::newRow("TR8-LC") << 12 << QList<bool>{true, true, true, true} << 8
                            << QList<bool>{false, false, false, false, false, false};
    QTest::newRow("TR4-LW voltage") << 13 << defaults << 4 << QList<bool>{true, true, false, false, true, false};
    // A single option shows the mapping: IsEletric1 alone switches on Meter5 and no other meter.
    // In the mixed row below, IsEletric2 gives Meter8 and IsVoltage1 gives Meter1. Thermo4 is
    // active in the four-channel rows whatever the options are.
    QTest::newRow("TR4-LC current 1 only") << 14 << QList<bool>{true, false, false, false} << 4
                                           << QList<bool>{false, false, true, false, true, false};
    QTest::newRow("TR4-LC mixed") << 14 << QList<bool>{false, true, true, false} << 4
                                  << QList<bool>{true, false, false, true, true, false};
}

void TstIoPanelState::layoutByKind() {
    QFETCH(int, kind);
    QFETCH(QList<bool>, options);
    QFETCH(int, activePoints);
    QFETCH(QList<bool>, indicators);
    S s;
    QVERIFY(s.applyLayout(kind, options[0], options[1], options[2], options[3]));
    // Points are numbered from 1. With activePoints 4, points 1-4 are enabled and 5-8 greyed, but
    // the captions are set for all eight.
    for (int n = 1; n <= 8; ++n) {
        const bool active = n <= activePoints;
        QCOMPARE(s.lamp(n).enabled, active);
        QCOMPARE(s.lamp(n).greyed, !active);
        QCOMPARE(s.outputSwitch(n).enabled, active);
        QCOMPARE(s.outputSwitch(n).greyed, !active);
        QCOMPARE(s.lamp(n).caption, QStringLiteral("DI-%1").arg(n));
        QCOMPARE(s.outputSwitch(n).caption, QStringLiteral("DO-%1").arg(n));
    }
    // The ids run from 0 in the same order as the "indicators" column, so reordering the enum
    // means reordering the lists in the table.
    for (int id = 0; id < S::IndicatorCount; ++id) QCOMPARE(s.indicator(S::TIndicatorId(id)).active, indicators[id]);
}

void TstIoPanelState::layoutAppliesOnce() {
    S s;
    QVERIFY(s.applyLayout(13, false, false, true, true));
    // The second call is refused as a whole: kind 11 would enable switch 5, but it stays greyed as
    // kind 13 left it.
    QVERIFY(!s.applyLayout(11, true, true, true, true));
    QVERIFY(s.outputSwitch(5).greyed);
    QVERIFY(!s.indicator(S::Ab120Meter5).active);
}

void TstIoPanelState::pressFrames_data() {
    QTest::addColumn<int>("dev");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("showsOn");
    QTest::addColumn<QByteArray>("frame");
    // Function 05 with a zero-based output address and FF00 for on or 0000 for off. DO-3 has
    // address 2, and since it shows off, the press asks for on: FF 00.
    QTest::newRow("DO-3 off") << 1 << 3 << false << QByteArray("01 05 00 02 FF 00");
    QTest::newRow("DO-3 on") << 1 << 3 << true << QByteArray("01 05 00 02 00 00");
    QTest::newRow("device 12 DO-8 off") << 12 << 8 << false << QByteArray("0C 05 00 07 FF 00");
    QTest::newRow("DO-1 on") << 253 << 1 << true << QByteArray("FD 05 00 00 00 00");
}

void TstIoPanelState::pressFrames() {
    QFETCH(int, dev);
    QFETCH(int, n);
    QFETCH(bool, showsOn);
    QFETCH(QByteArray, frame);
    S s;
    s.applyLayout(11, false, false, true, true);
    // The shown state must be set before the press, because the frame requests its opposite.
    s.setSwitchOn(n, showsOn);
    QSignalSpy writes(&s, &S::writeRequested);
    QCOMPARE(s.AbToggleSwitch1MouseDown(n, dev), S::PressQueued);
    QCOMPARE(writes.count(), 1);
    QCOMPARE(writes[0][0].toByteArray().toHex(' ').toUpper(), frame);
    // The switch waits for the echo; it does not flip on the press.
    QCOMPARE(s.outputSwitch(n).on, showsOn);
    QVERIFY(s.outputSwitch(n).enabled);
    // The third argument is the state shown now, not the one wanted; passing the wanted state
    // would send the inverse command.
    QCOMPARE(S::switchFrame(quint8(dev), n, showsOn).toHex(' ').toUpper(), frame);
}

void TstIoPanelState::pressRefusals() {
    S s;
    s.applyLayout(13, false, false, true, true);
    QSignalSpy writes(&s, &S::writeRequested);
    QSignalSpy warnings(&s, &S::warning);

    // Readiness fails: only its own warning (logged by the check), nothing queued.
    s.setReadinessCheck([] { return false; });
    QCOMPARE(s.AbToggleSwitch1MouseDown(2, 1), S::PressNotReady);
    QVERIFY(s.outputSwitch(2).enabled);
    QVERIFY(!s.outputSwitch(2).on);

    s.setReadinessCheck([] { return true; });
    QCOMPARE(s.AbToggleSwitch1MouseDown(2, 0), S::PressNoDevice);
    QCOMPARE(warnings.count(), 1);
    // The warning carries two arguments, the text and the console it belongs to. The count of 1
    // also shows that the refusal for readiness above emitted none.
    QCOMPARE(warnings[0][0].toString(), QStringLiteral("Please select device ID first."));
    QCOMPARE(warnings[0][1].value<TConsoleTarget>(), TConsoleTarget::Serial);
    QVERIFY(s.outputSwitch(2).enabled);

    // Switches 5-8 of a four-channel kind cannot be pressed.
    QCOMPARE(s.AbToggleSwitch1MouseDown(5, 1), S::PressIgnored);
    // 9 and 0 lie just outside the valid range 1-8; they must be ignored before they are used as
    // an index.
    QCOMPARE(s.AbToggleSwitch1MouseDown(9, 1), S::PressIgnored);
    QCOMPARE(s.AbToggleSwitch1MouseDown(0, 1), S::PressIgnored);
    QCOMPARE(writes.count(), 0);
}

void TstIoPanelState::pressKeepsSwitchDisabledWhileHandled() {
    S s;
    s.applyLayout(11, false, false, true, true);
    bool disabledDuringWrite = false;
    // A poll answer decoded while the press is handled (inside a pumped wait)
    // leaves the pressed switch alone and touches the others.
    connect(&s, &S::writeRequested, this, [&] {
        disabledDuringWrite = !s.outputSwitch(4).enabled;
        s.showOutputBits(0xFF, 8);
        QVERIFY(!s.outputSwitch(4).on);
        QVERIFY(s.outputSwitch(3).on);
    });
    QCOMPARE(s.AbToggleSwitch1MouseDown(4, 1), S::PressQueued);
    QVERIFY(disabledDuringWrite);
    // The switch is disabled only while the press is being handled; by the time the call returns
    // it can be used again, even though no echo has come.
    QVERIFY(s.outputSwitch(4).enabled);
}

void TstIoPanelState::settleOnEchoAndTimeout_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<int>("funCode");  // -1: time-out
    QTest::addColumn<bool>("before");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("after");
    // Replacing byte 4 turns the value 0000 into FF00, a write of on. Address 0001 names switch 2,
    // which goes from off to on when the echo arrives.
    QTest::newRow("echo of on") << QByteArray::fromHex("010500010000").replace(4, 1, "\xFF") << 5 << false << 2
                                << true;
    QTest::newRow("echo of off") << QByteArray::fromHex("010500020000") << 5 << true << 3 << false;
    // Address 0007 is switch 8. The write asked for on, so without an answer the switch must show
    // off.
    QTest::newRow("time-out of on") << QByteArray::fromHex("010500070000").replace(4, 1, "\xFF") << -1 << false
                                    << 8 << false;
    QTest::newRow("time-out of off") << QByteArray::fromHex("010500000000") << -1 << true << 1 << true;
}

void TstIoPanelState::settleOnEchoAndTimeout() {
    QFETCH(QByteArray, sent);
    QFETCH(int, funCode);
    QFETCH(bool, before);
    QFETCH(int, n);
    QFETCH(bool, after);
    S s;
    s.setSwitchOn(n, before);
    // Both calls return true when the frame names a switch. No layout is applied here, so settling
    // does not depend on one.
    if (funCode < 0) QVERIFY(s.settleSwitchOnTimeout(sent));
    else QVERIFY(s.settleSwitchOnEcho(sent, quint8(funCode)));
    QCOMPARE(s.outputSwitch(n).on, after);
    // The pressed switch showed `!written` before; a time-out restores exactly that.
}

void TstIoPanelState::inputAndOutputBits() {
    S s;
    s.applyLayout(14, false, false, true, true);
    QSignalSpy writes(&s, &S::writeRequested);

    // Bit 0 belongs to point 1: 0x05 has bits 0 and 2 set, which lights lamps 1 and 3, and 0x80
    // lights lamp 8 alone.
    s.showInputBits(0x05);
    for (int n = 1; n <= 8; ++n) QCOMPARE(s.lamp(n).lit, n == 1 || n == 3);
    // All eight lamps follow the bits, whatever the kind.
    s.showInputBits(0x80);
    QVERIFY(s.lamp(8).lit);

    // The second argument is the number of outputs the answer covers. 0x0A has bits 1 and 3 set,
    // so switches 2 and 4 show on, while 5-8 stay off and greyed.
    s.showOutputBits(0x0A, 4);
    QVERIFY(!s.outputSwitch(1).on);
    QVERIFY(s.outputSwitch(2).on);
    QVERIFY(!s.outputSwitch(3).on);
    QVERIFY(s.outputSwitch(4).on);
    for (int n = 5; n <= 8; ++n) {
        QVERIFY(!s.outputSwitch(n).on);
        QVERIFY(s.outputSwitch(n).greyed);
    }
    // Showing polled bits must leave the handlers attached and send nothing; otherwise a poll
    // would write back to the device or leave a switch dead.
    for (int n = 1; n <= 8; ++n) QVERIFY(s.outputSwitch(n).handlerAttached);
    QCOMPARE(writes.count(), 0);

    // Malformed settles name no switch and change nothing.
    QVERIFY(!s.settleSwitchOnEcho(QByteArray::fromHex("0105"), 5));
    // This frame is one byte short, and its address 8 would mean switch 9, which does not exist.
    QVERIFY(!s.settleSwitchOnEcho(QByteArray::fromHex("0105000800"), 5));
    QVERIFY(!s.settleSwitchOnTimeout(QByteArray()));
}

void TstIoPanelState::analogBlocks() {
    S s;
    // Before the first block arrives the text is a plain "0", without the decimals of the scale.
    QCOMPARE(s.indicator(S::AbThermometer4).valueText, QStringLiteral("0"));
    QSignalSpy changed(&s, &S::indicatorChanged);
    // The start register picks the pair of indicators: 80 the thermometers, 88 the voltage meters,
    // 96 the current meters. Temperature is raw / 100 - 100, so 12550 gives 25.50, and the first
    // value goes to AbThermometer4.
    QVERIFY(s.showAnalogBlock(80, 12550, 10000));
    QCOMPARE(s.indicator(S::AbThermometer4).valueText, QStringLiteral("25.50"));
    QCOMPARE(s.indicator(S::AbThermometer4).value(), 25.5);
    QCOMPARE(s.indicator(S::AbThermometer3).valueText, QStringLiteral("0.00"));
    QVERIFY(s.showAnalogBlock(88, 5000, 10000));
    QCOMPARE(s.indicator(S::Ab120Meter1).valueText, QStringLiteral("5.000"));
    QCOMPARE(s.indicator(S::Ab120Meter4).valueText, QStringLiteral("10.000"));
    QVERIFY(s.showAnalogBlock(96, 4000, 20000));
    QCOMPARE(s.indicator(S::Ab120Meter5).valueText, QStringLiteral("4.000"));
    QCOMPARE(s.indicator(S::Ab120Meter8).valueText, QStringLiteral("20.000"));
    QCOMPARE(s.indicator(S::Ab120Meter8).raw, quint16(20000));
    // 81 lies inside the temperature block but does not start one, so it is refused. The count of
    // 6 is three accepted blocks with two indicators each.
    QVERIFY(!s.showAnalogBlock(81, 1, 2));
    QCOMPARE(changed.count(), 6);

    QCOMPARE(s.indicator(S::Ab120Meter1).caption, QStringLiteral("电压（V）"));
    QCOMPARE(s.indicator(S::Ab120Meter5).unit, QStringLiteral("mA"));
    QCOMPARE(s.indicator(S::AbThermometer3).caption, QStringLiteral("温度(℃)"));
    QCOMPARE(s.indicator(S::AbThermometer3).format, QStringLiteral("##0.00"));
    QCOMPARE(s.indicator(S::Ab120Meter8).format, QStringLiteral("##0.000"));
}

void TstIoPanelState::scales_data() {
    QTest::addColumn<QString>("scale");
    QTest::addColumn<int>("raw");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("0 V") << "V" << 0 << 0.0 << "0.000";
    QTest::newRow("1.234 V") << "V" << 1234 << 1.234 << "1.234";
    QTest::newRow("10 V") << "V" << 10000 << 10.0 << "10.000";
    // The number is not limited to the 10 V range: 65535 reads 65.535. Only the needle stops at
    // the end of its scale.
    QTest::newRow("beyond the scale") << "V" << 65535 << 65.535 << "65.535";
    QTest::newRow("20 mA") << "A" << 20000 << 20.0 << "20.000";
    QTest::newRow("0.5 mA") << "A" << 500 << 0.5 << "0.500";
    QTest::newRow("-100 C") << "T" << 0 << -100.0 << "-100.00";
    QTest::newRow("0 C") << "T" << 10000 << 0.0 << "0.00";
    // One step below the offset of 10000 gives -0.01, so the raw value must be converted to a
    // signed or floating type before the offset is subtracted.
    QTest::newRow("just below 0 C") << "T" << 9999 << -0.01 << "-0.01";
    QTest::newRow("200 C") << "T" << 30000 << 200.0 << "200.00";
    QTest::newRow("25.5 C") << "T" << 12550 << 25.5 << "25.50";
}

void TstIoPanelState::scales() {
    QFETCH(QString, scale);
    QFETCH(int, raw);
    QFETCH(double, value);
    QFETCH(QString, text);
    const TAnalogScale s = scale == QLatin1String("V")   ? TAnalogScale::voltage()
                           : scale == QLatin1String("A") ? TAnalogScale::current()
                                                         : TAnalogScale::temperature();
    // An absolute tolerance is used because values such as -0.01 have no exact binary form and a
    // relative comparison is of little use close to 0.
    QVERIFY(qAbs(s.value(quint16(raw)) - value) < 1e-9);
    QCOMPARE(s.textOfRaw(quint16(raw)), text);
    QCOMPARE(formatDecimals(s.format), s.decimals);
    // A value that rounds to zero must lose its minus sign: -0.0001 shows as "0.000" or "0.00",
    // never "-0.00".
    QCOMPARE(s.text(-0.0001), s.decimals == 3 ? QStringLiteral("0.000") : QStringLiteral("0.00"));
}

void TstIoPanelState::dialGeometry() {
    // Scale 0 to 10 over a sweep of 120 degrees centred on 0, so the angle is value / 10 * 120 -
    // 60: 2.5 gives -30.
    TDialGeometry g{0, 10, 120, 5, 5};
    QCOMPARE(g.angleFor(0), -60.0);
    QCOMPARE(g.angleFor(10), 60.0);
    QCOMPARE(g.angleFor(5), 0.0);
    QCOMPARE(g.angleFor(2.5), -30.0);
    // A needle stops at its pegs.
    QCOMPARE(g.angleFor(65.535), 60.0);
    QCOMPARE(g.angleFor(-3), -60.0);
    // NaN compares false with both limits, so plain clamping could let it through; it has to end
    // at the lower peg.
    QCOMPARE(g.angleFor(std::nan("")), -60.0);

    const QList<TScaleTick> ticks = g.ticks();
    // Five major steps of five minor ones make 25 intervals and therefore 26 ticks, of which 6 are
    // major because both ends count.
    QCOMPARE(ticks.size(), 26);
    QCOMPARE(ticks.first().position, -60.0);
    QCOMPARE(ticks.last().position, 60.0);
    QCOMPARE(ticks.last().value, 10.0);
    int majors = 0;
    for (const TScaleTick &t : ticks) majors += t.major;
    QCOMPARE(majors, 6);

    // Angle 0 points straight up and positive angles turn clockwise. As y grows downwards, a
    // radius of 40 from (50, 100) ends at (50, 60).
    const QPointF up = TDialGeometry::pointAt(QPointF(50, 100), 40, 0);
    QVERIFY(qAbs(up.x() - 50) < 1e-9 && qAbs(up.y() - 60) < 1e-9);
    const QPointF right = TDialGeometry::pointAt(QPointF(50, 100), 40, 60);
    QVERIFY(right.x() > 50 && right.y() < 100);
    // The scale fits the area it is drawn in.
    const QRectF area(0, 0, 200, 150);
    const double r = g.radius(area);
    const QPointF p = g.pivot(area);
    // The two ends and the top of the arc are its outermost points, so testing these three is
    // enough for the whole sweep.
    for (double a : {-60.0, 0.0, 60.0}) QVERIFY(area.contains(TDialGeometry::pointAt(p, r, a)));
}

void TstIoPanelState::thermometerGeometry() {
    TThermometerGeometry g;
    QCOMPARE(g.barHeight(-100, 300), 0.0);
    QCOMPARE(g.barHeight(200, 300), 300.0);
    // The default range is -100 to 200, so 50 lies halfway: 150 / 300 of a height of 300 is 150.
    // Values outside the range stop at 0 or at the full height.
    QCOMPARE(g.barHeight(50, 300), 150.0);
    // 555.35 is what the largest 16-bit raw value gives: 65535 / 100 - 100.
    QCOMPARE(g.barHeight(555.35, 300), 300.0);
    QCOMPARE(g.barHeight(-200, 300), 0.0);
    // A negative height, as in a widget too small for its margins, gives an empty bar and not a
    // negative one.
    QCOMPARE(g.barHeight(50, -5), 0.0);
    // The arguments are value, top and height. The bar grows upwards from 10 + 300 = 310, so a bar
    // of 150 ends at y 160.
    QCOMPARE(g.yFor(50, 10, 300), 160.0);
    QCOMPARE(g.yFor(-100, 10, 300), 310.0);
    const QList<TScaleTick> ticks = g.ticks();
    QCOMPARE(ticks.first().value, -100.0);
    QCOMPARE(ticks.last().value, 200.0);
    // Here a tick position is a fraction of the height with 1.0 at the top, unlike the dial, where
    // it is an angle.
    QCOMPARE(ticks.last().position, 1.0);
}

void TstIoPanelState::autoRefresh() {
    S s;
    QVERIFY(!s.autoRefresh());
    QSignalSpy spy(&s, &S::autoRefreshChanged);
    s.setAutoRefresh(true);
    s.setAutoRefresh(true);
    s.setAutoRefresh(false);
    // Three calls but two signals: setting the value it already has emits nothing.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toBool(), true);
    QCOMPARE(spy[1][0].toBool(), false);
}

QTEST_GUILESS_MAIN(TstIoPanelState)
#include "tst_io_panel_state.moc"
