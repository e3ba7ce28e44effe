// The IO page and its header after real reads of a simulated controller: a
// lamp, switch or header text shows a value only when this read gave it; a
// refused, unanswered or wrongly asked point never looks read.
#include <QDeadlineTimer>
#include <QTest>

#include "app/ini_settings.h"
#include "app/main_controller.h"
#include "app/serial_fields.h"
#include "app/shell_fixture.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "registers/device_road.h"
#include "support/sim_process.h"
#include "ui/frm_main.h"
#include "ui/io_page_label.h"
#include "ui/led_lamp.h"
#include "ui/toggle_switch.h"

// Lets addColumn() and QFETCH carry TReadState, and lists of it, through QVariant.
Q_DECLARE_METATYPE(TReadState)

namespace {

template <typename T>
T *child(QObject *o, const QString &name) {
    T *c = o->findChild<T *>(name);
    if (!c) qFatal("no control %s", qPrintable(name));
    return c;
}

// "di 0 1 0 0" -> the bits, point 1 first.
QList<bool> bitsOf(const QString &reply) {
    // mid(1) drops the leading word, so point n sits at index n - 1; a word other than "1" counts
    // as off.
    QList<bool> out;
    for (const QString &w : reply.split(QLatin1Char(' ')).mid(1)) out << (w == QLatin1String("1"));
    return out;
}

}  // namespace

class TstIoPageReads : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pageShowsOnlyWhatWasRead_data();
    void pageShowsOnlyWhatWasRead();
};

// Each row sets the kind the program is configured for (toolKind), how the simulator answers
// (simArgs), and the state that the lamps, the switches and the three header texts must end in.
// The simulator itself is started as kind 13 in every row.
void TstIoPageReads::pageShowsOnlyWhatWasRead_data() {
    QTest::addColumn<int>("toolKind");
    QTest::addColumn<QStringList>("simArgs");
    QTest::addColumn<bool>("silentAfterFirstRead");
    QTest::addColumn<TReadState>("lamps");
    QTest::addColumn<TReadState>("switches");
    QTest::addColumn<QList<TReadState>>("header");  // name, software version, hardware version
    using R = TReadState;
    QTest::newRow("all answered") << 13 << QStringList{} << false << R::Fresh << R::Fresh
                                  << QList<R>{R::Fresh, R::Fresh, R::Fresh};
    // The inputs are still answered here: refused points must not spoil the lamps read in the same
    // pass.
    QTest::newRow("outputs, versions and name refused") << 13 << QStringList{"--refuse-at", "0,180,181,4232"} << false
                                                        << R::Fresh << R::Refused
                                                        << QList<R>{R::Refused, R::Refused, R::Refused};
    QTest::newRow("outputs and software version unanswered")
        << 13 << QStringList{"--silent-at", "0,180"} << false << R::Fresh << R::Unanswered
        << QList<R>{R::Fresh, R::Unanswered, R::Fresh};
    // Eight inputs and outputs asked of a four-channel controller: it refuses both.
    QTest::newRow("wrong product kind") << 11 << QStringList{} << false << R::Refused << R::Refused
                                        << QList<R>{R::Fresh, R::Fresh, R::Fresh};
    // The first read fills the page, so this row checks that old values go once nothing answers.
    QTest::newRow("controller silent after a good read") << 13 << QStringList{} << true << R::Unanswered
                                                         << R::Unanswered
                                                         << QList<R>{R::Unanswered, R::Unanswered, R::Unanswered};
}

void TstIoPageReads::pageShowsOnlyWhatWasRead() {
    QFETCH(int, toolKind);
    QFETCH(QStringList, simArgs);
    QFETCH(bool, silentAfterFirstRead);
    QFETCH(TReadState, lamps);
    QFETCH(TReadState, switches);
    QFETCH(QList<TReadState>, header);

    ShellFixture fx;
    // toolKind reaches the program through this file, for example as SelectType=11, so it is
    // written before loadStartupSettings() runs and the controller is built.
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"),
                     QStringLiteral("[Select]\r\nSelectType=%1\r\n[System]\r\nLocale=0\r\n").arg(toolKind).toLatin1()));
    loadStartupSettings();
    // Declared before the form, which gets a pointer to it, so the form is destroyed first.
    TMainController ctl;
    ctl.setInstanceCounter([] { return 2; });
    TFrmMain frm(&ctl);
    frm.show();
    QTRY_VERIFY(ctl.isShown());

    SimProcess sim;
    QVERIFY2(sim.start(QStringList{"--kind", "13", "--no-udp", "--no-tcp"} + simArgs), qPrintable(sim.errorString()));
    // One input and one output are switched on before reading, so a page that leaves everything
    // off cannot pass the later comparisons.
    QCOMPARE(sim.request("di 2 on"), QString());
    QCOMPARE(sim.request("do 3 on"), QString());
    ctl.serialFields().setText(TSerialFields::CommName, sim.serialPath());
    QVERIFY(ctl.ActionUartOpen());
    processState().setCurrentDevId(1);
    // Starts a read and keeps the event loop turning until the queue is empty or 120 seconds have
    // passed; false means it timed out. Refused and unanswered points must leave the queue too,
    // since every row requires true.
    const auto read = [&ctl] {
        ctl.road().dxBarLargeButtonQueryClick();
        QDeadlineTimer deadline(120000);
        while (!ctl.road().queue().isEmpty() && !deadline.hasExpired()) QTest::qWait(20);
        return ctl.road().queue().isEmpty();
    };
    // Before any read nothing on the page is a value.
    QCOMPARE(child<TLedLamp>(&frm, "AbLED1")->readState(), TReadState::NotRead);
    QCOMPARE(child<TToggleSwitch>(&frm, "AbToggleSwitch1")->readState(), TReadState::NotRead);
    QVERIFY(read());
    if (silentAfterFirstRead) {
        // Proves the page held real values before the simulator goes quiet; otherwise Unanswered
        // afterwards would not show that anything was replaced.
        QCOMPARE(child<TLedLamp>(&frm, "AbLED2")->readState(), TReadState::Fresh);
        QVERIFY(child<TElidedLabel>(&frm, "cxLabel3")->text().contains(QStringLiteral("ZEQ")));
        QCOMPARE(sim.request("quiet on"), QString());
        QVERIFY(read());
    }

    const QList<bool> di = bitsOf(sim.request("get di"));
    const QList<bool> coils = bitsOf(sim.request("get coils"));
    // Counted for the configured kind, not the simulated one: 8 points for toolKind 11, 4 for 13.
    const int points = TProcessState::ioCount(toolKind);
    for (int n = 1; n <= points; ++n) {
        auto *lamp = child<TLedLamp>(&frm, QStringLiteral("AbLED%1").arg(n));
        auto *sw = child<TToggleSwitch>(&frm, QStringLiteral("AbToggleSwitch%1").arg(n));
        QCOMPARE(lamp->readState(), lamps);
        QCOMPARE(sw->readState(), switches);
        // A value is shown only as read: lamp by lamp, switch by switch the controller's own.
        if (lamps == TReadState::Fresh) QCOMPARE(lamp->isLit(), di.value(n - 1));
        // value() gives false for an index past the end, so a short reply fails on a lit switch
        // instead of reading out of bounds.
        if (switches == TReadState::Fresh) QCOMPARE(sw->isOn(), coils.value(n - 1));
        // Whatever is not fresh says why.
        QCOMPARE(lamp->toolTip().isEmpty(), lamps == TReadState::Fresh);
        QCOMPARE(sw->toolTip().isEmpty(), switches == TReadState::Fresh);
        // Reads as "a shown value implies Fresh": with lamps Refused or Unanswered, showsValue()
        // has to be false.
        QVERIFY(!lamp->showsValue() || lamps == TReadState::Fresh);
    }
    const struct {
        const char *label;
        const char *caption;
        // Text a fresh label must contain; for the two versions just the ":V" fragment, so the
        // number itself is not checked.
        QString fresh;
    } texts[3] = {{"cxLabel3", "resCptcxLabelDevName", QStringLiteral("ZEQ-TR4-LW")},
                  {"cxLabel4", "resCptcxLabelMCUVerS", QStringLiteral(":V")},
                  {"cxLabel5", "resCptcxLabelMCUVerH", QStringLiteral(":V")}};
    for (int i = 0; i < 3; ++i) {
        auto *label = child<TElidedLabel>(&frm, QString::fromLatin1(texts[i].label));
        if (header[i] == TReadState::Fresh) {
            QVERIFY2(label->text().contains(texts[i].fresh), qPrintable(label->text()));
            QVERIFY(label->readNote().isEmpty());
        } else {
            // No previous read's name or version stays: the caption alone, and why.
            QCOMPARE(label->text(), resStr(QString::fromLatin1(texts[i].caption)));
            QVERIFY2(!label->readNote().isEmpty() && label->toolTip().contains(label->readNote()), qPrintable(label->toolTip()));
            QVERIFY(label->shownText() != label->text());
        }
    }
    // The points behind the page must agree with the labels; the hardware version, header[2], is
    // checked on its label alone.
    QCOMPARE(ctl.road().points().readState("deviceName"), header[0]);
    QCOMPARE(ctl.road().points().readState("softwareVersion"), header[1]);
    // The port is closed before the simulator stops. A failed check returns earlier and skips both
    // calls, leaving cleanup to the destructors.
    ctl.ActionUartClose();
    sim.stop();
}

QTEST_MAIN(TstIoPageReads)
#include "tst_io_page_reads.moc"
