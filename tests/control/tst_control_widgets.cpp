/*
 * Drives the IO page, the logic panel, the console strip and a lone thermometer with real models
 * behind them, and checks both directions of the binding. Towards the screen, a test changes the
 * model and then reads the widget's properties and, for lamps, switches and the thermometer bar,
 * the colour of a painted pixel. Towards the device, it presses or types into a child found by
 * object name and compares the frame bytes in the model's signal; no link or queue takes part. The
 * widgets share the global process state, which is reset before each test, and a window is exposed
 * before its pixels or mouse handling are tested.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "base/process_state.h"
#include "control/logic_panel_model.h"
#include "control/manual_console.h"
#include "ui/console_strip.h"
#include "ui/dial_meter.h"
#include "ui/indicator_colors.h"
#include "ui/io_page.h"
#include "ui/led_lamp.h"
#include "ui/logic_panel.h"
#include "ui/thermometer_widget.h"
#include "ui/toggle_switch.h"

namespace {
// Searches the whole subtree below parent, and both the object name and the type must match. A
// miss gives null.
template <typename T>
T *child(QWidget *parent, const QString &name) {
    T *w = parent->findChild<T *>(name);
    // QVERIFY on the returned pointer prints just the expression, so this warning is what tells
    // which name in a loop was missing.
    if (!w) qWarning("no child %s", qPrintable(name));
    return w;
}

// Renders the widget off screen and reads one pixel. The point is in the widget's own coordinates
// and is used directly as an image pixel, which holds at a device pixel ratio of 1.
QColor pixelAt(QWidget *w, const QPointF &p) { return w->grab().toImage().pixelColor(p.toPoint()); }

// Mouse events take whole pixels while the widgets report their parts as QRectF, hence the
// rounding.
QPoint centreOf(const QRectF &r) { return r.center().toPoint(); }
// The road's word on a point, as the wiring hands it to the page.
void read(TIoPanelState &state, const char *id, TReadState readState) {
    // The read state travels apart from the value: this changes how a group of points such as
    // "inputs" or "outputs" is to be shown, while the bits themselves are set through
    // showInputBits or setSwitchOn.
    TPointState p;
    p.state = readState;
    // An exception code belongs to a refusal alone; the other states carry 0.
    p.exception = readState == TReadState::Refused ? 2 : 0;
    state.showPointState(QString::fromLatin1(id), p);
}

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table, and its namesake
// then runs once per row, with init before every run.
class TstControlWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        // The process state is global, so without the reset a device or mode set by one test would
        // leak into the next.
        processState().reset();
        // Set after the reset so that it stands. Device 1 is the leading 01 in the frames expected
        // below.
        processState().setCurrentDevId(1);
    }
    void pageHasEveryControl();
    void pointStatesDrawDistinctly_data();
    void pointStatesDrawDistinctly();
    void lampsShowTheModel();
    void switchesShowTheModelAndForwardPresses();
    void greyedSwitchTakesNoPress();
    void autoRefreshSwitch();
    void metersAndThermometersShowValues();
    void thermometerHoldsEveryScaleLabel_data();
    void thermometerHoldsEveryScaleLabel();
    void headerLabels();
    void logicPanelBindsRows();
    void logicPanelVisibilityAndWheel();
    void consoleStripForwards();
};

// Object names are the contract between the page and the other tests here, which find their
// widgets by them, so a renamed control fails in this test first.
void TstControlWidgets::pageHasEveryControl() {
    TIoPanelState state;
    TIoPage page(&state);
    QCOMPARE(page.windowTitle(), QStringLiteral("数据操控"));
    for (int n = 1; n <= 8; ++n) {
        auto *lamp = child<TLedLamp>(&page, QStringLiteral("AbLED%1").arg(n));
        QVERIFY(lamp);
        QCOMPARE(lamp->caption(), QStringLiteral("DI-%1").arg(n));
        auto *sw = child<TToggleSwitch>(&page, QStringLiteral("AbToggleSwitch%1").arg(n));
        QVERIFY(sw);
        QCOMPARE(sw->caption(), QStringLiteral("DO-%1").arg(n));
        // The tag is the one-based switch number, the same number switchPressRequested reports.
        // The coil address in the frame is one lower.
        QCOMPARE(sw->tag(), n);
    }
    // The numbering of the meters has gaps, so the names are listed instead of counted through.
    for (const char *name : {"Ab120Meter1", "Ab120Meter4", "Ab120Meter5", "Ab120Meter8"})
        QVERIFY(child<TDialMeter>(&page, QString::fromLatin1(name)));
    for (const char *name : {"AbThermometer4", "AbThermometer3"})
        QVERIFY(child<TThermometer>(&page, QString::fromLatin1(name)));
    QVERIFY(child<TToggleSwitch>(&page, QStringLiteral("dxToggleSwitch1")));
    for (const char *name : {"cxLabel3", "cxLabel4", "cxLabel5"})
        QVERIFY(child<QLabel>(&page, QString::fromLatin1(name)));
}

// Each row pairs a read state with the colours expected of a lit lamp and an output that is on.
// The value beneath is the same in every row, so a difference in colour can come from the read
// state alone.
void TstControlWidgets::pointStatesDrawDistinctly_data() {
    QTest::addColumn<TReadState>("readState");
    QTest::addColumn<QColor>("lamp");
    QTest::addColumn<QColor>("output");
    QTest::addColumn<bool>("tipSaysWhy");
    // Lamp and switch share one face for a value that isn't known, whatever the reason; the
    // tooltip is there to tell more.
    const QColor unknown = IndicatorColors::unknownFace();
    QTest::newRow("fresh") << TReadState::Fresh << IndicatorColors::lampLit() << IndicatorColors::switchOn() << false;
    // The stale colours are derived from the fresh ones, so a change of palette carries over to
    // the expectation.
    QTest::newRow("stale") << TReadState::Stale << IndicatorColors::stale(IndicatorColors::lampLit())
                           << IndicatorColors::stale(IndicatorColors::switchOn()) << true;
    QTest::newRow("not read yet") << TReadState::NotRead << unknown << unknown << true;
    QTest::newRow("refused") << TReadState::Refused << unknown << unknown << true;
    QTest::newRow("unanswered") << TReadState::Unanswered << unknown << unknown << true;
}

// An input or output is drawn lit/on only with a fresh value: a value never
// read, refused or unanswered is no "off", and a stale one is washed out.
void TstControlWidgets::pointStatesDrawDistinctly() {
    QFETCH(TReadState, readState);
    QFETCH(QColor, lamp);
    QFETCH(QColor, output);
    QFETCH(bool, tipSaysWhy);
    TIoPanelState state;
    state.applyLayout(11, false, false, true, true);
    TIoPage page(&state);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Bit 0 is DI-1. Input and output are both switched on before the state is applied, so the
    // rows without a valid value prove that a held "on" is not painted as on.
    state.showInputBits(0x01);
    state.setSwitchOn(1, true);
    read(state, "inputs", readState);
    read(state, "outputs", readState);
    auto *lamp1 = child<TLedLamp>(&page, QStringLiteral("AbLED1"));
    auto *sw1 = child<TToggleSwitch>(&page, QStringLiteral("AbToggleSwitch1"));
    QCOMPARE(lamp1->readState(), readState);
    QCOMPARE(sw1->readState(), readState);
    // The sample lies a quarter of the light's height below its centre, in the lamp's own
    // coordinates.
    const QPointF at = lamp1->lightRect().center() + QPointF(0, lamp1->lightRect().height() * 0.25);
    QCOMPARE(pixelAt(lamp1, at), lamp);
    // The track is sampled left of its centre by 0.3 of its width, where a switch that is on shows
    // its track colour.
    QCOMPARE(pixelAt(sw1, sw1->trackRect().center() - QPointF(sw1->trackRect().width() * 0.3, 0)), output);
    // A tooltip is expected exactly when the value is not fresh, so a fresh point must have an
    // empty one.
    QCOMPARE(!lamp1->toolTip().isEmpty(), tipSaysWhy);
    QCOMPARE(!sw1->toolTip().isEmpty(), tipSaysWhy);
}

void TstControlWidgets::lampsShowTheModel() {
    TIoPanelState state;
    TIoPage page(&state);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // 0x05 is binary 101: DI-1 and DI-3 are on and DI-2 is off, which gives a lit and an unlit
    // lamp side by side.
    state.showInputBits(0x05);
    // Needed for the colours below: until the inputs count as freshly read, the lamps show the
    // unknown face, even for a bit that is set.
    read(state, "inputs", TReadState::Fresh);
    auto *lamp1 = child<TLedLamp>(&page, QStringLiteral("AbLED1"));
    auto *lamp2 = child<TLedLamp>(&page, QStringLiteral("AbLED2"));
    QVERIFY(lamp1->isLit());
    QVERIFY(!lamp2->isLit());
    // What is painted, not only what is held: the light's centre has the lit colour.
    const QPointF at = lamp1->lightRect().center() + QPointF(0, lamp1->lightRect().height() * 0.25);
    QCOMPARE(pixelAt(lamp1, at), IndicatorColors::lampLit());
    // The point computed from the first lamp is reused for the others, which relies on the lamps
    // having the same size.
    QCOMPARE(pixelAt(lamp2, at), IndicatorColors::lampOff());

    // The layout changes while the page is showing, so the lamps have to follow the model without
    // being rebuilt. Kind 13 leaves DI-6 unused.
    state.applyLayout(13, false, false, true, true);
    auto *lamp6 = child<TLedLamp>(&page, QStringLiteral("AbLED6"));
    QVERIFY(lamp6->isGreyed());
    QVERIFY(!lamp6->isEnabled());
    QCOMPARE(pixelAt(lamp6, at), IndicatorColors::scrollBar());
}

void TstControlWidgets::switchesShowTheModelAndForwardPresses() {
    TIoPanelState state;
    state.applyLayout(11, false, false, true, true);
    TIoPage page(&state);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // The spy sits on the page and not on the switch, so it also proves that the page passes on
    // the press with the right number.
    QSignalSpy presses(&page, &TIoPage::switchPressRequested);

    state.setSwitchOn(2, true);
    read(state, "outputs", TReadState::Fresh);
    auto *sw2 = child<TToggleSwitch>(&page, QStringLiteral("AbToggleSwitch2"));
    QVERIFY(sw2->isOn());
    QCOMPARE(pixelAt(sw2, sw2->trackRect().center() - QPointF(sw2->trackRect().width() * 0.3, 0)),
             IndicatorColors::switchOn());

    auto *sw3 = child<TToggleSwitch>(&page, QStringLiteral("AbToggleSwitch3"));
    QTest::mousePress(sw3, Qt::LeftButton, Qt::NoModifier, centreOf(sw3->trackRect()));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(presses[0][0].toInt(), 3);
    // The press alone does not flip the switch: the echo settles it.
    QVERIFY(!sw3->isOn());
    // A press on the caption is no press.
    QTest::mousePress(sw3, Qt::LeftButton, Qt::NoModifier, QPoint(sw3->width() / 2, sw3->height() - 3));
    QCOMPARE(presses.count(), 1);

    // Wired as the window will wire it: the press queues a coil write.
    QSignalSpy writes(&state, &TIoPanelState::writeRequested);
    // Connected only now, so the earlier presses queued no write and the count of one below
    // belongs to the next press. The device is looked up at the time of the press.
    connect(&page, &TIoPage::switchPressRequested, &state,
            [&](int n) { state.AbToggleSwitch1MouseDown(n, processState().currentDevId()); });
    QTest::mousePress(sw3, Qt::LeftButton, Qt::NoModifier, centreOf(sw3->trackRect()));
    QCOMPARE(writes.count(), 1);
    // Device 01, function 05 (write a single coil), coil address 00 02 for switch 3, and FF 00 for
    // on, because the switch was off. The CRC is not part of the frame at this stage.
    QCOMPARE(writes[0][0].toByteArray().toHex(' ').toUpper(), QByteArray("01 05 00 02 FF 00"));
    // The switch stays enabled while its write awaits an answer.
    QVERIFY(sw3->isEnabled());
    // A device confirms a single coil write by repeating the request, so the frame just queued
    // serves as its own echo. Only this turns the switch on.
    state.settleSwitchOnEcho(writes[0][0].toByteArray(), 5);
    QVERIFY(sw3->isOn());
}

void TstControlWidgets::greyedSwitchTakesNoPress() {
    TIoPanelState state;
    // The four flags are current input 1 and 2, then voltage input 1 and 2, in the order
    // ControlBench passes them. Kind 14 leaves switch 5 without an output.
    state.applyLayout(14, true, true, false, false);
    TIoPage page(&state);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QSignalSpy presses(&page, &TIoPage::switchPressRequested);
    auto *sw5 = child<TToggleSwitch>(&page, QStringLiteral("AbToggleSwitch5"));
    QVERIFY(!sw5->isEnabled());
    QVERIFY(sw5->isGreyed());
    // The press lands on the track, where an enabled switch would accept it, so the count of zero
    // is due to the greying and not to a missed target.
    QTest::mousePress(sw5, Qt::LeftButton, Qt::NoModifier, centreOf(sw5->trackRect()));
    QCOMPARE(presses.count(), 0);
}

void TstControlWidgets::autoRefreshSwitch() {
    TIoPanelState state;
    TIoPage page(&state);
    page.resize(900, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    auto *sw = child<TToggleSwitch>(&page, QStringLiteral("dxToggleSwitch1"));
    QCOMPARE(sw->caption(), QStringLiteral("自动刷新"));
    QCOMPARE(sw->stateText(), QStringLiteral("关"));
    QSignalSpy spy(&state, &TIoPanelState::autoRefreshChanged);
    // Unlike an output switch, this one takes effect at once: it changes a setting of the program,
    // so there is no device echo to wait for.
    QTest::mousePress(sw, Qt::LeftButton, Qt::NoModifier, centreOf(sw->trackRect()));
    QVERIFY(state.autoRefresh());
    QCOMPARE(sw->stateText(), QStringLiteral("开"));
    QCOMPARE(spy.count(), 1);
    // Refreshing stopped elsewhere (the port closed): the switch follows.
    state.setAutoRefresh(false);
    QVERIFY(!sw->isOn());
    QCOMPARE(sw->stateText(), QStringLiteral("关"));
}

void TstControlWidgets::metersAndThermometersShowValues() {
    TIoPanelState state;
    state.applyLayout(13, false, false, true, true);
    TIoPage page(&state);
    page.resize(1000, 700);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    auto *meter1 = child<TDialMeter>(&page, QStringLiteral("Ab120Meter1"));
    // Before the first reading the meter shows a bare "0", without the three decimals of a
    // measured value.
    QCOMPARE(meter1->valueText(), QStringLiteral("0"));
    QCOMPARE(meter1->caption(), QStringLiteral("电压（V）"));
    // The block at 88 feeds meters 1 and 4 in thousandths: 5000 becomes 5.000 and 7500 becomes
    // 7.500. The pointer stands at 0 degrees for 5 and at 30 for 7.5.
    state.showAnalogBlock(88, 5000, 7500);
    QCOMPARE(meter1->valueText(), QStringLiteral("5.000"));
    QCOMPARE(meter1->pointerAngle(), 0.0);
    auto *meter4 = child<TDialMeter>(&page, QStringLiteral("Ab120Meter4"));
    QCOMPARE(meter4->valueText(), QStringLiteral("7.500"));
    QCOMPARE(meter4->pointerAngle(), 30.0);
    QVERIFY(meter1->isActive());
    QVERIFY(!child<TDialMeter>(&page, QStringLiteral("Ab120Meter5"))->isActive());

    auto *thermo = child<TThermometer>(&page, QStringLiteral("AbThermometer4"));
    // Temperatures arrive in hundredths of a degree with an offset of 100: 25000 / 100 - 100 =
    // 150.00, and a raw 0 is -100.00.
    state.showAnalogBlock(80, 25000, 0);
    read(state, "temperatures", TReadState::Fresh);
    QCOMPARE(thermo->valueText(), QStringLiteral("150.00"));
    // The scale runs from -100 to 200, so 150 fills (150 + 100) / (200 + 100) = 250/300 of the
    // track. The tolerance absorbs floating-point rounding.
    QVERIFY(qAbs(thermo->barHeight() - thermo->trackRect().height() * 250.0 / 300.0) < 1e-6);
    // The bar is painted: just above the bottom of the tube is mercury.
    const QRectF track = thermo->trackRect();
    QCOMPARE(pixelAt(thermo, QPointF(track.center().x(), track.bottom() - 3)), IndicatorColors::mercury());
    QVERIFY(!child<TThermometer>(&page, QStringLiteral("AbThermometer3"))->isActive());
    // The inactive thermometer still takes its value from the block; being inactive does not blank
    // the text.
    QCOMPARE(child<TThermometer>(&page, QStringLiteral("AbThermometer3"))->valueText(), QStringLiteral("-100.00"));
}

// The labels start with placeholder texts, and the model's texts then replace them whole, prefix
// included.
void TstControlWidgets::headerLabels() {
    TIoPanelState state;
    TIoPage page(&state);
    QCOMPARE(child<QLabel>(&page, QStringLiteral("cxLabel3"))->text(), QStringLiteral("设备名称: "));
    QCOMPARE(child<QLabel>(&page, QStringLiteral("cxLabel4"))->text(), QStringLiteral("MCU软件版本 :"));
    QCOMPARE(child<QLabel>(&page, QStringLiteral("cxLabel5"))->text(), QStringLiteral("MCU硬件版本 :"));
    state.setSoftwareVersionText(QStringLiteral("MCU Software Version:V1.2.3"));
    state.setDeviceNameText(QStringLiteral("Dev Name:Pump house"));
    QCOMPARE(child<QLabel>(&page, QStringLiteral("cxLabel4"))->text(), QStringLiteral("MCU Software Version:V1.2.3"));
    QCOMPARE(child<QLabel>(&page, QStringLiteral("cxLabel3"))->text(), QStringLiteral("Dev Name:Pump house"));
}

void TstControlWidgets::logicPanelBindsRows() {
    TLogicPanelModel model;
    TLogicPanel panel(&model);
    // The rows are built after the panel exists, so the panel must create its row widgets when the
    // model changes and not just in its constructor.
    model.build(13);
    model.cxCheckBoxConditionClick(true);
    panel.resize(1000, 400);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QCOMPARE(panel.title(), QStringLiteral("条件指令"));
    QCOMPARE(panel.objectName(), QStringLiteral("cxGroupBoxCondition"));
    QCOMPARE(child<QLabel>(&panel, QStringLiteral("cxLabelThreshold"))->text(), QStringLiteral("阈值(V/mA/℃)"));
    QCOMPARE(panel.rowWidgets().size(), 8);

    // The control names below repeat in each row, so they are looked up from the row widget C0; a
    // search from the panel could return another row's control.
    QWidget *c0 = child<QWidget>(&panel, QStringLiteral("C0"));
    QVERIFY(c0);
    auto *enable = child<QCheckBox>(c0, QStringLiteral("cxCheckBoxEnable"));
    auto *condition = child<QComboBox>(c0, QStringLiteral("cxComboBoxCondition"));
    auto *input = child<QComboBox>(c0, QStringLiteral("cxComboBoxInput"));
    auto *output = child<QComboBox>(c0, QStringLiteral("cxComboBoxOutput"));
    auto *action = child<QComboBox>(c0, QStringLiteral("cxComboBoxOutputAction"));
    auto *threshold = child<QLineEdit>(c0, QStringLiteral("cxTextEditThreshold"));
    auto *reserved = child<QLineEdit>(c0, QStringLiteral("cxTextEditReserved"));
    auto *set = child<QPushButton>(c0, QStringLiteral("cxButtonLogic"));
    QVERIFY(enable && condition && input && output && action && threshold && reserved && set);
    QCOMPARE(set->text(), QStringLiteral("Set"));
    // An unticked row keeps its fields disabled until a command is enabled in it.
    QVERIFY(!condition->isEnabled());
    QVERIFY(!reserved->isEnabled());

    // A read command shows in the row's controls.
    QVERIFY(model.decode(142, QByteArray::fromHex("5001020331060007")));
    QVERIFY(enable->isChecked());
    QCOMPARE(condition->currentText(), QStringLiteral("Greater than or equal to the threshold action"));
    QCOMPARE(input->currentText(), QStringLiteral("temperature"));
    QCOMPARE(threshold->text(), QStringLiteral("25.5"));
    QCOMPARE(output->currentText(), QStringLiteral("DO-2"));
    QCOMPARE(action->currentText(), QStringLiteral("Close"));
    QCOMPARE(reserved->text(), QStringLiteral("7"));
    QVERIFY(condition->isEnabled() && threshold->isEnabled() && action->isEnabled());
    // The reserved field is shown but stays closed to editing even in an enabled row.
    QVERIFY(!reserved->isEnabled());

    // The operator edits the threshold and presses Set.
    QSignalSpy writes(&model, &TLogicPanelModel::writeRequested);
    threshold->clear();
    QTest::keyClicks(threshold, QStringLiteral("30"));
    QTest::mouseClick(set, Qt::LeftButton);
    QCOMPARE(writes.count(), 1);
    // Device 01, function 10 (write several registers), start 00 8E = 142, four registers, eight
    // bytes. Only the threshold differs from what was decoded: (30 + 100) * 100 = 13000 = 32 C8.
    // The reserved 00 07 is sent back unchanged.
    QCOMPARE(writes[0][1].toByteArray().toHex(' ').toUpper(),
             QByteArray("01 10 00 8E 00 04 08 50 01 02 03 32 C8 00 07"));

    // Choosing a follow condition refills the inputs and turns the threshold off.
    condition->setCurrentIndex(0);
    // Setting the index from code does not emit activated, which Qt reserves for a choice by the
    // user, so the signal is emitted by hand.
    Q_EMIT condition->activated(0);
    QCOMPARE(input->count(), 4);
    QCOMPARE(input->itemText(0), QStringLiteral("DI-1"));
    // Refilling leaves no input selected, so an entry of the old list can't pass as a choice from
    // the new one; the placeholder shows in its place.
    QCOMPARE(input->currentIndex(), -1);
    QCOMPARE(input->placeholderText(), QStringLiteral("0"));
    QVERIFY(!threshold->isEnabled());
    QVERIFY(!action->isEnabled());

    // Unticking the box erases the command.
    enable->click();
    QVERIFY(!panel.rowWidgets()[0]->row()->enableChecked());
    // The second write comes from the untick. Changing the condition added none, so edits in the
    // combo boxes wait for Set.
    QCOMPARE(writes.count(), 2);
    // The same four registers are written, all zero, so the reserved 7 is erased along with the
    // command.
    QCOMPARE(writes[1][1].toByteArray().toHex(' ').toUpper(),
             QByteArray("01 10 00 8E 00 04 08 00 00 00 00 00 00 00 00"));
    QVERIFY(!condition->isEnabled());
}

void TstControlWidgets::logicPanelVisibilityAndWheel() {
    TLogicPanelModel model;
    model.build(11);
    QWidget host;
    // The host owns the panel and deletes it. The model is declared before the host and so
    // outlives the panel that reads it.
    auto *panel = new TLogicPanel(&model, &host);
    host.resize(1000, 160);
    panel->resize(1000, 160);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The host is already showing, so the panel is hidden by its own rule: it appears only while
    // the condition box is ticked.
    QVERIFY(!panel->isVisible());
    model.cxCheckBoxConditionClick(true);
    QVERIFY(panel->isVisible());

    auto *scroll = child<QScrollArea>(panel, QStringLiteral("cxScrollBox1"));
    // The rows are laid out after the panel appears, so the scroll range may need a few event loop
    // turns. Without a range the wheel check would compare 0 with 0.
    QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
    // The pixel delta is empty and the angle delta is -40, so the event looks like one from a
    // plain mouse wheel turned down.
    QWheelEvent wheel(QPointF(5, 5), scroll->viewport()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -40),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(scroll->viewport(), &wheel);
    // One unit of wheel angle moves the content by one pixel, capped at the end of the range: -40
    // scrolls down 40, or less if fewer pixels are left.
    QCOMPARE(scroll->verticalScrollBar()->value(), qMin(40, scroll->verticalScrollBar()->maximum()));

    model.cxCheckBoxConditionClick(false);
    QVERIFY(!panel->isVisible());
}

void TstControlWidgets::consoleStripForwards() {
    TManualConsole console;
    TConsoleStrip strip(&console);
    strip.resize(700, 140);
    strip.show();
    QVERIFY(QTest::qWaitForWindowExposed(&strip));
    QSignalSpy sends(&console, &TManualConsole::sendRequested);
    QSignalSpy warnings(&console, &TManualConsole::warning);

    auto *box = child<QPlainTextEdit>(&strip, QStringLiteral("cxRichEditSend"));
    QCOMPARE(box->font().family(), QStringLiteral("Tahoma"));
    QCOMPARE(box->font().pixelSize(), 21);
    box->setPlainText(QStringLiteral("01 03 00 B3 00 01"));
    QTest::mouseClick(child<QPushButton>(&strip, QStringLiteral("cxButtonSendAddCRC")), Qt::LeftButton);
    QCOMPARE(sends.count(), 1);
    // The first button appends the Modbus CRC, low byte first, here 75 ED. The other one sends the
    // same text exactly as typed.
    QCOMPARE(sends[0][1].toByteArray().toHex(' ').toUpper(), QByteArray("01 03 00 B3 00 01 75 ED"));
    QTest::mouseClick(child<QPushButton>(&strip, QStringLiteral("cxButtonSendHex")), Qt::LeftButton);
    QCOMPARE(sends[1][1].toByteArray().toHex(' ').toUpper(), QByteArray("01 03 00 B3 00 01"));

    QTest::mouseClick(child<QPushButton>(&strip, QStringLiteral("cxButton1")), Qt::LeftButton);
    QCOMPARE(warnings.count(), 1);

    QTest::mouseClick(child<QPushButton>(&strip, QStringLiteral("cxButton5")), Qt::LeftButton);
    QVERIFY(box->toPlainText().isEmpty());

    box->setPlainText(QStringLiteral("0103"));
    box->setFocus();
    // Ctrl+Delete empties the whole box, as the clear button does, whereas a plain Delete would
    // remove one character at most.
    QTest::keyClick(box, Qt::Key_Delete, Qt::ControlModifier);
    QVERIFY(box->toPlainText().isEmpty());

    // "清空" stays at the right end: its spacer follows the strip's width.
    auto *send = child<QPushButton>(&strip, QStringLiteral("cxButtonSendHex"));
    strip.resize(900, 140);
    // The real button widths are used because they depend on font and style; the expected spacer
    // then comes from the strip's own helper function.
    const int buttons = send->width() + child<QPushButton>(&strip, QStringLiteral("cxButtonSendAddCRC"))->width() +
                        child<QPushButton>(&strip, QStringLiteral("cxButton5"))->width();
    QTRY_COMPARE(strip.clearSpacerWidth(), clearSpacerWidthFor(strip.width(), buttons, 32, 8));
    strip.resize(200, 140);
    // A strip too narrow for its buttons keeps a spacer of 5 instead of a negative width.
    QTRY_COMPARE(strip.clearSpacerWidth(), 5);
}

void TstControlWidgets::thermometerHoldsEveryScaleLabel_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("Chinese caption") << QStringLiteral("温度(℃)");
    QTest::newRow("English caption") << QStringLiteral("temperature(℃)");
}

// At the narrowest a layout may make it, the thermometer still shows its
// caption and every scale label, the two ends (-100 and 200) included.
void TstControlWidgets::thermometerHoldsEveryScaleLabel() {
    QFETCH(QString, caption);
    TIoPanelState state;
    state.applyLayout(13, false, false, true, true);
    // A copy of the model's indicator, so that only the caption varies between rows while the
    // scale stays that of kind 13.
    TIoPanelState::TIndicator ind = state.indicator(TIoPanelState::AbThermometer4);
    ind.caption = caption;
    TThermometer t;
    t.setIndicator(ind);
    // The minimum is asked for after the indicator is set, so that it takes the caption into
    // account; the longer English one is the harder case.
    t.resize(t.minimumSizeHint());
    QVERIFY(t.fontMetrics().horizontalAdvance(caption) <= t.width());
    const QFontMetrics small(t.labelFont());
    const QRectF track = t.trackRect();
    QStringList labels;
    for (const TScaleTick &tick : t.geometry().ticks()) {
        // Minor ticks carry no label.
        if (!tick.major) continue;
        const QString text = QString::number(tick.value, 'g', 4);
        labels << text;
        const QRectF r = t.labelRect(t.geometry().yFor(tick.value, track.top(), track.height()));
        // The text's measured width is checked from the left edge of its rectangle, since a
        // rectangle that fits would not prove that the text inside does.
        QVERIFY2(r.left() >= 0 && r.left() + small.horizontalAdvance(text) <= t.width(), qPrintable(text));
        QVERIFY2(r.top() >= 0 && r.bottom() <= t.height(), qPrintable(text));
    }
    // The ticks run upwards from the low end. Checking both ends shows that the loop really
    // covered the labels most easily cut off at the edges.
    QCOMPARE(labels.first(), QStringLiteral("-100"));
    QCOMPARE(labels.last(), QStringLiteral("200"));
}

QTEST_MAIN(TstControlWidgets)
#include "tst_control_widgets.moc"
