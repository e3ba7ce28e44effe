// The main window's logic without a window: start-up and exit with the
// settings files, the product kind, the log panel, the serial and network
// modes and the language switch.
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QAbstractItemModelTester>
#include <QTest>
#include <stdexcept>

#include "app/found_devices_model.h"
#include "app/ini_file.h"
#include "app/main_captions.h"
#include "app/main_controller.h"
#include "app/network_mode.h"
#include "app/product_selection.h"
#include "app/restart.h"
#include "app/serial_fields.h"
#include "base/log_model.h"
#include "control/control_writer.h"
#include "control/device_address_field.h"
#include "control/io_panel_state.h"
#include "control/logic_panel_model.h"
#include "link/comm_ctrl.h"
#include "registers/data_bind.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "shell_fixture.h"
#include "support/pty_pair.h"

namespace {

// The product dialog as the operator would fill it.
std::function<int()> choose(int model, int transducer, int *asked = nullptr) {
    // The lambda copies its arguments, the pointer included, so the counter behind asked must live
    // until FormShow has returned.
    return [=] {
        if (asked) ++*asked;
        TProductSelection sel;
        sel.show();
        // The index counts from 0 and the kinds from 11, so model 2 gives kind 13. A negative
        // transducer leaves the dialog's own choice as it is.
        sel.setProductIndex(model);
        if (transducer >= 0) sel.setTransducerIndex(transducer);
        return sel.sure();
    };
}

// Returns 0, the answer of a dialog closed without a choice, and counts the calls, so a test can
// tell whether the question was put at all.
std::function<int()> notAsked(int *asked) {
    return [asked] {
        ++*asked;
        return 0;
    };
}

// Compares whole entries. One entry can cover several lines of the model, so the lines that only
// continue an entry are skipped and its text is compared once.
bool logHas(const TLogModel &log, const QString &text) {
    for (int i = 0; i < log.lineCount(); ++i)
        if (!log.continuesEntry(i) && log.entryText(i) == text) return true;
    return false;
}

// A name the grid does not know gives a null row, which counts as not shown.
bool rowShown(TMainController &c, const char *name) {
    TParamGridRow *row = c.grid().row(QString::fromLatin1(name));
    return row && row->exists();
}

// The tool's exit: window closed and gone, then the settings written.
void exitTool(std::unique_ptr<TMainController> &c) {
    // The order matters: FormClose needs the living controller, while saveExitSettings takes none
    // and writes from the shared state. The caller's pointer is null afterwards, so tests go on
    // with the files and no longer with the controller.
    c->FormClose();
    c.reset();
    QVERIFY(saveExitSettings());
}

}  // namespace

// Tests that start the window follow the program's own order: a ShellFixture, the files it should
// find, loadStartupSettings, the controller, FormCreate and then FormShow. Files have to be
// written before the step that reads them, and replaced sources such as the system language or the
// instance count have to be set before FormCreate uses them.
class TstMainController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartAsksAndWritesEverything();
    void storedKindSkipsTheDialog_data();
    void storedKindSkipsTheDialog();
    void closedDialogLeavesTheWindowBare();
    void onlyTheOnlyInstanceWritesSharedFiles_data();
    void onlyTheOnlyInstanceWritesSharedFiles();
    void rememberedValuesComeBack();
    void defaultPortFromTheEnvironment();
    void languageSwitchSetsTheListedCaptions();
    void identityRowFollowsTheKind_data();
    void identityRowFollowsTheKind();
    void modeSwitchEmptiesQueueAndStopsRefresh();
    void logPanelHideShowKeepsWidth();
    void storedHiddenLogStartsNarrow();
    void openPortWithBaudTextFallback();
    void portListRefreshKeepsText();
    void productTypeRestartAfterSaving();
    void unavailableWindowsLogAHint();
    void firmwareCommandClosesPortAndMutesFrames();
    void searchPortText_data();
    void searchPortText();
    void tcpPortEdit();
    void foundDevicesTable();
    void pickUnknownAddressKeepsDevice();
    void captionFormat();
    void restartWaitsForThePreviousRun();
};

// Follows one complete run from an empty folder: defaults are loaded, FormCreate picks the
// language, FormShow asks for the product, and the exit writes the files, which are then read
// back.
void TstMainController::firstStartAsksAndWritesEverything() {
    ShellFixture fx;
    QVERIFY(!fx.exists(QStringLiteral("Cfg.ini")));
    loadStartupSettings();
    auto c = std::make_unique<TMainController>();
    // Shared files are written by the only instance alone, so the count is fixed here and does not
    // depend on other running copies.
    c->setInstanceCounter([] { return 1; });
    // Has to precede FormCreate, which already selects the language.
    c->localizer().setSystemDefault([] { return 2052; });
    c->FormCreate();
    // Language.ini is written from the built-in table and Chinese is active.
    QVERIFY(fx.exists(QStringLiteral("Language.ini")));
    QCOMPARE(iniSys().SystemLocale(), 2052);
    QCOMPARE(c->caption(QStringLiteral("ActionUseUart")), QStringLiteral("通过串口操作"));
    // The kind is still 0: the identity row has its IMEI text.
    QCOMPARE(c->grid().row(QStringLiteral("cxMultiEditorRowCloudRegister"))->caption(0),
             resStr(QStringLiteral("resCptMultiIdentityIMEI")));

    // "TR4-LW" with the voltmeter entry.
    int asked = 0;
    // Model 2 becomes kind 13, and transducer entry 1 sets both voltage flags and clears both
    // current flags.
    QVERIFY(c->FormShow(choose(2, 1, &asked)));
    QCOMPARE(asked, 1);
    TProcessState &ps = processState();
    QCOMPARE(ps.productKind(), 13);
    QVERIFY(ps.IsVoltage1 && ps.IsVoltage2 && !ps.IsEletric1 && !ps.IsEletric2);
    QCOMPARE(c->state().caption(), QStringLiteral("ZEQ-TR4T-LW V%1").arg(fileVersionText(QStringLiteral(ZEQIO_VERSION))));
    QVERIFY(c->registerMap().isBuilt());
    QVERIFY(c->logic().isBuilt());
    // The calibration rows follow those flags: the V rows exist and the A1 row does not.
    QVERIFY(rowShown(*c, "cxMultiEditorRowCalibrationV1"));
    QVERIFY(rowShown(*c, "cxMultiEditorRowCalibrationV2"));
    QVERIFY(!rowShown(*c, "cxMultiEditorRowCalibrationA1"));
    QVERIFY(!rowShown(*c, "cxMultiEditorRowAPNaddr"));
    QCOMPARE(c->ioPanel().outputSwitch(5).enabled, false);
    QCOMPARE(c->state().page(), TMainWindowState::TPage::IoControl);
    QVERIFY(c->state().logShown());
    QCOMPARE(c->state().clientWidth(), TMainWindowState::DesignedWidth);
    QCOMPARE(c->state().uartLookupText(), QString());

    exitTool(c);
    // Opened after the exit, so the checks below see what is on disk.
    const TIniFile cfg(fx.path(QStringLiteral("Cfg.ini")));
    // The lists are compared whole and in order, here and for the keys below. A section or key
    // that is added, renamed or moved in the settings has to be changed here too.
    QCOMPARE(cfg.sections(), (QStringList{"System", "AT", "Device", "Cloud", "Select", "NET"}));
    QCOMPARE(cfg.keys(QStringLiteral("AT")),
             (QStringList{"ATUartSendIntervalMs", "ATUdpSendIntervalMs", "ATMaxReSendNum", "ShowStream"}));
    QCOMPARE(cfg.keys(QStringLiteral("Device")),
             (QStringList{"DevId", "IsEletric1", "IsEletric2", "IsVoltage1", "IsVoltage2"}));
    QCOMPARE(cfg.keys(QStringLiteral("System")), (QStringList{"Locale", "LogShow"}));
    QCOMPARE(cfg.readInteger(QStringLiteral("Select"), QStringLiteral("SelectType"), 0), 13);
    QCOMPARE(cfg.readInteger(QStringLiteral("NET"), QStringLiteral("NETPort"), 0), 28899);
    QCOMPARE(cfg.readInteger(QStringLiteral("System"), QStringLiteral("Locale"), 0), 2052);
    // The default of -1 tells a stored 0 from a key that is absent.
    QCOMPARE(cfg.readInteger(QStringLiteral("Device"), QStringLiteral("DevId"), -1), 0);

    // The property store remembers the serial texts, the log width and the timers.
    const TIniFile store(fx.path(QStringLiteral("ZeqIO")));
    // Walks the store's own list of properties, so a property added there is checked without a
    // change here.
    for (const TPropertyStore::Property &p : TPropertyStore::mainWindowProperties())
        QVERIFY2(store.hasKey(p.component, p.property), qPrintable(p.component));
    QCOMPARE(store.readString(QStringLiteral("dxBarComboBaud"), QStringLiteral("Text")), QStringLiteral("9600"));
    QCOMPARE(store.readInteger(QStringLiteral("cxGroupBoxLog"), QStringLiteral("Width"), 0), 370);
}

void TstMainController::storedKindSkipsTheDialog_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("model");
    // The numbers are the values of SelectType. The caption differs from the name in the dialog
    // for the two TR4 kinds, which are shown as TR4T.
    QTest::newRow("TR8-LW") << 11 << "TR8-LW";
    QTest::newRow("TR8-LC") << 12 << "TR8-LC";
    QTest::newRow("TR4-LW") << 13 << "TR4T-LW";
    QTest::newRow("TR4-LC") << 14 << "TR4T-LC";
}

void TstMainController::storedKindSkipsTheDialog() {
    QFETCH(int, kind);
    QFETCH(QString, model);
    ShellFixture fx;
    // Written before loadStartupSettings, which takes the kind from it.
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), QStringLiteral("[Select]\r\nSelectType=%1\r\n").arg(kind).toUtf8()));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    int asked = 0;
    // With a kind from 11 to 14 stored, FormShow succeeds without calling the function, so the
    // counter stays at 0.
    QVERIFY(c.FormShow(notAsked(&asked)));
    QCOMPARE(asked, 0);
    QCOMPARE(c.state().caption(), QStringLiteral("ZEQ-%1 V%2").arg(model, fileVersionText(QStringLiteral(ZEQIO_VERSION))));
    QCOMPARE(c.registerMap().productKind(), kind);
    // The second thermometer is greyed for every kind.
    QVERIFY(!c.ioPanel().indicator(TIoPanelState::AbThermometer3).active);
}

void TstMainController::closedDialogLeavesTheWindowBare() {
    ShellFixture fx;
    // 2 is not one of the kinds 11 to 14, so the stored value does not count and the dialog is
    // asked.
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=2\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    int asked = 0;
    // The dialog's answer of 0 makes FormShow return false before the caption, the register map
    // and the logic panel are set up.
    QVERIFY(!c.FormShow(notAsked(&asked)));
    QCOMPARE(asked, 1);
    QCOMPARE(c.state().caption(), QString());
    QVERIFY(!c.registerMap().isBuilt());
    QVERIFY(!c.logic().isBuilt());
}

void TstMainController::onlyTheOnlyInstanceWritesSharedFiles_data() {
    QTest::addColumn<int>("instances");
    QTest::newRow("only instance") << 1;
    QTest::newRow("second instance") << 2;
}

void TstMainController::onlyTheOnlyInstanceWritesSharedFiles() {
    QFETCH(int, instances);
    ShellFixture fx;
    // A language file that lacks most names: the only instance completes it at close.
    const QByteArray language = "\xEF\xBB\xBF[2052]\r\nresCptActionUseUart=\"串口\"\r\n";
    // The text begins with the UTF-8 byte order mark and holds a single name. Completing it at
    // close therefore changes its bytes, which the comparison at the end relies on.
    QVERIFY(fx.write(QStringLiteral("Language.ini"), language));
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[System]\r\nLocale=2052\r\n"));
    loadStartupSettings();
    auto c = std::make_unique<TMainController>();
    c->setInstanceCounter([instances] { return instances; });
    c->FormCreate();
    QCOMPARE(c->instanceCount(), instances);
    // Reading does not depend on the count: a second instance uses the language file as well and
    // only leaves the writing to the first.
    QCOMPARE(c->caption(QStringLiteral("ActionUseUart")), QStringLiteral("串口"));
    // An empty function will do, as the stored kind 11 means that nobody is asked.
    QVERIFY(c->FormShow({}));
    exitTool(c);

    const bool only = instances == 1;
    // For one instance the bytes must differ, false against false; for two they must be equal,
    // true against true.
    QCOMPARE(fx.read(QStringLiteral("Language.ini")) == language, !only);
    QCOMPARE(fx.exists(QStringLiteral("ZeqIO")), only);
    // Cfg.ini is written by every instance.
    QCOMPARE(TIniFile(fx.path(QStringLiteral("Cfg.ini"))).readInteger(QStringLiteral("NET"), QStringLiteral("NETPort"), 0),
             28899);
}

// Mixes good and bad stored values. Good ones are taken over, a bad one is replaced by its default
// on its own, without harm to the values beside it.
void TstMainController::rememberedValuesComeBack() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("ZeqIO"), "[dxBarComboBaud]\r\nText=19200\r\n[dxBarComboParity]\r\nText=even\r\n"
                                              "[dxBarComboByteSize]\r\nText=_9\r\n[dxBarComboCommName]\r\nText=/dev/ttyUSB3\r\n"
                                              "[cxGroupBoxLog]\r\nWidth=300\r\n[TimerSend]\r\nInterval=2101\r\n"
                                              "[tmrRefresh]\r\nInterval=-5\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    const TSerialFields &s = c.serialFields();
    QCOMPARE(s.text(TSerialFields::CommName), QStringLiteral("/dev/ttyUSB3"));
    QCOMPARE(s.text(TSerialFields::Baud), QStringLiteral("19200"));
    // Names are matched without regard to case; a name of nothing selects the default.
    QCOMPARE(s.text(TSerialFields::Parity), QStringLiteral("Even"));
    QCOMPARE(s.text(TSerialFields::ByteSize), QStringLiteral("_8"));
    // Nothing is stored for the stop bits, so this is the default as well.
    QCOMPARE(s.text(TSerialFields::StopBits), QStringLiteral("_1"));
    QCOMPARE(s.items(TSerialFields::Parity), (QStringList{"None", "Odd", "Even", "Mark", "Space"}));
    QCOMPARE(s.items(TSerialFields::Baud).first(), QStringLiteral("300"));
    QCOMPARE(s.items(TSerialFields::Baud).last(), QStringLiteral("230400"));
    QCOMPARE(c.state().logPanelWidth(), 300);
    // The stored 2101 is taken, while the -5 of the refresh timer is refused and its default of
    // 1000 stays.
    QCOMPARE(c.road().sendTimer().interval(), 2101);
    QCOMPARE(c.road().refreshTimer().interval(), 1000);
    // The road gets the same text as the field, because it times its requests by the baud rate.
    QCOMPARE(c.road().baudText(), QStringLiteral("19200"));
}

void TstMainController::defaultPortFromTheEnvironment() {
    ShellFixture fx;
    // The variable belongs to the whole process, so it is set before the first controller is made
    // and removed at the end, where later tests no longer see it.
    qputenv("ZEQIO_DEFAULT_PORT", "/tmp/ttyZEQ");
    {
        TMainController c;
        c.FormCreate();
        QCOMPARE(c.serialFields().text(TSerialFields::CommName), QStringLiteral("/tmp/ttyZEQ"));
    }
    // A port the operator chose before wins.
    QVERIFY(fx.write(QStringLiteral("ZeqIO"), "[dxBarComboCommName]\r\nText=ttyUSB0\r\n"));
    // A second start in the same folder. The stored port is picked up although loadStartupSettings
    // is not called, so the controller reads this file by itself.
    TMainController c;
    c.FormCreate();
    QCOMPARE(c.serialFields().text(TSerialFields::CommName), QStringLiteral("ttyUSB0"));
    qunsetenv("ZEQIO_DEFAULT_PORT");
}

void TstMainController::languageSwitchSetsTheListedCaptions() {
    ShellFixture fx;
    loadStartupSettings();
    TMainController c;
    c.localizer().setSystemDefault([] { return 2052; });
    c.FormCreate();
    // Model 0 is kind 11, the kind the caption list is asked for below.
    QVERIFY(c.FormShow(choose(0, -1)));
    // Both spies are created after the start, so they count the one switch to English and not the
    // captions set by FormCreate.
    QSignalSpy captions(&c, &TMainController::captionsChanged);
    QSignalSpy cursor(&c, &TMainController::waitCursor);

    // Every control of the list, in the order of the list.
    QStringList expected;
    // The list also has entries that are not controls; they are left out here and checked through
    // the grid and the panel further down.
    for (const TCaptionEntry &e : mainCaptionEntries(11))
        if (e.kind == TCaptionEntry::Control) expected << e.control;
    QCOMPARE(c.captionControls(), expected);
    QCOMPARE(c.caption(QStringLiteral("ActionShowLog")), QStringLiteral("隐藏Log"));
    QCOMPARE(c.caption(QStringLiteral("dxBarEditSearchWord")), QStringLiteral(" 搜 索 字 "));
    QCOMPARE(c.caption(QStringLiteral("cxButtonRestart")), QStringLiteral("重启"));

    // Index -1 is the built-in English.
    c.localizer().selectByIndex(-1);
    QCOMPARE(captions.count(), 1);
    // The wait cursor is switched on before the captions are set and off after them, so there are
    // two signals for one switch, first true and then false.
    QCOMPARE(cursor.count(), 2);
    QCOMPARE(cursor.at(0).at(0).toBool(), true);
    QCOMPARE(cursor.at(1).at(0).toBool(), false);
    QCOMPARE(c.caption(QStringLiteral("ActionShowLog")), QStringLiteral("Hide Log"));
    // Texts are compared exactly, and the blank at the end is part of this one.
    QCOMPARE(c.caption(QStringLiteral("cxButtonRestart")), QStringLiteral("Restart "));
    QCOMPARE(c.localizer().hint(), QStringLiteral("English (Original translation)"));
    TParamGridModel &grid = c.grid();
    QCOMPARE(grid.row(QStringLiteral("cxMultiEditorRow485Param"))->captions(),
             (QStringList{"RS485 Baud Rate", "Parity", "Data Bits", "Stop Bits"}));
    QCOMPARE(grid.row(QStringLiteral("cxMultiEditorRowCloudRegister"))->caption(0),
             QStringLiteral("Identity packet(1.ZEQ Cloud 2.MAC 3.self-defining 4.close)"));
    // Rows that are not in the list keep their designed captions.
    QCOMPARE(grid.row(QStringLiteral("cxMultiEditorRowwifissid"))->caption(0), QStringLiteral("AP SSID"));
    QCOMPARE(grid.category(TParamGridCategory::CatMore)->caption(), QStringLiteral("More "));
    QCOMPARE(grid.category(TParamGridCategory::CatWiFi)->caption(), QStringLiteral("WiFi"));
    QCOMPARE(c.ioPanel().indicator(TIoPanelState::Ab120Meter5).caption, QStringLiteral("electrcity(mA)"));
    QCOMPARE(c.ioPanel().softwareVersionText(), QStringLiteral("MCU Software Version :"));
    // English is stored as 0, not as a locale number of its own.
    QCOMPARE(iniSys().SystemLocale(), 0);
}

void TstMainController::identityRowFollowsTheKind_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<QString>("resName");
    // Kinds 11 and 13 use the general text, kinds 12 and 14 the one with the IMEI.
    QTest::newRow("TR8-LW") << 0 << "resCptMultiIdentity";
    QTest::newRow("TR8-LC") << 1 << "resCptMultiIdentityIMEI";
    QTest::newRow("TR4-LW") << 2 << "resCptMultiIdentity";
    QTest::newRow("TR4-LC") << 3 << "resCptMultiIdentityIMEI";
}

// FormCreate sets the captions while the kind is still 0, and the choice made in FormShow does not
// set them again. For models 0 and 2 the text therefore changes at the next selection; for models
// 1 and 3 it is the IMEI text both times.
void TstMainController::identityRowFollowsTheKind() {
    QFETCH(int, model);
    QFETCH(QString, resName);
    ShellFixture fx;
    loadStartupSettings();
    TMainController c;
    c.localizer().setSystemDefault([] { return 2052; });
    c.FormCreate();
    QVERIFY(c.FormShow(choose(model, -1)));
    TParamGridRow *row = c.grid().row(QStringLiteral("cxMultiEditorRowCloudRegister"));
    // Until a language is chosen again the row keeps the text of kind 0.
    QCOMPARE(row->caption(0), resStr(QStringLiteral("resCptMultiIdentityIMEI")));
    // Index 0 is the Chinese that is already active. Selecting it again still sets all the
    // captions anew, now with the chosen kind.
    c.localizer().selectByIndex(0);
    QCOMPARE(row->caption(0), resStr(resName));
    // Makes sure that a real Chinese text was found, which the comparison of two looked-up strings
    // would not show by itself.
    QVERIFY(row->caption(0).startsWith(QStringLiteral("注册包")));
}

// Switches to the network and back, with reads queued and the refresh running each time. Requests
// meant for one link must not go out on the other, so both ways have to clear the queue and stop
// the timer.
void TstMainController::modeSwitchEmptiesQueueAndStopsRefresh() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[Device]\r\nDevId=3\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    TDeviceRoad &road = c.road();
    const TDataBind *clock = c.registerMap().dataBind(TRegisterMap::KeyClock);
    QVERIFY(clock);
    // Queues three reads and turns on the automatic refresh, which starts the road's refresh
    // timer.
    auto fill = [&] {
        for (int i = 0; i < 3; ++i) road.enqueueRead(*clock, false);
        c.ioPanel().setAutoRefresh(true);
        QVERIFY(road.refreshTimer().isActive());
    };

    fill();
    c.network().ActionUseTcpExecute();
    QVERIFY(!processState().serialMode());
    QVERIFY(road.queue().isEmpty());
    QVERIFY(!road.refreshTimer().isActive());
    QVERIFY(!c.ioPanel().autoRefresh());
    // A reference, so the checks after the second switch see the new state.
    const TMainWindowState &st = c.state();
    QVERIFY(!st.serialChecked());
    // Exactly one of the two strips is visible in either mode; the port and firmware buttons and
    // the search commands follow the same split.
    QVERIFY(st.networkStripVisible() && !st.serialStripVisible());
    QVERIFY(!st.portButtonVisible() && !st.fwButtonVisible());
    QVERIFY(st.udpSearchEnabled() && !st.uartSearchEnabled());

    // The first switch left nothing queued and no timer running, so the work is set up again for
    // the way back.
    fill();
    c.ActionUseUart();
    QVERIFY(processState().serialMode());
    QVERIFY(road.queue().isEmpty());
    QVERIFY(!road.refreshTimer().isActive());
    QVERIFY(!c.ioPanel().autoRefresh());
    QVERIFY(st.serialChecked());
    QVERIFY(!st.networkStripVisible() && st.serialStripVisible());
    QVERIFY(st.portButtonVisible() && st.fwButtonVisible());
    QVERIFY(!st.udpSearchEnabled() && st.uartSearchEnabled());
    // The address list shows, with the current address as its text.
    QVERIFY(c.devAddr().lookupShown());
    // The 3 comes from DevId in the settings file.
    QCOMPARE(st.uartLookupText(), QStringLiteral("3"));
}

// The window keeps its content area and gives up just the log's share: 1080 with the panel, 1080 -
// 320 = 760 without it.
void TstMainController::logPanelHideShowKeepsWidth() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("ZeqIO"), "[cxGroupBoxLog]\r\nWidth=320\r\n"));
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=12\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    TMainWindowState &st = c.state();
    QCOMPARE(st.clientWidth(), 1080);
    // The command names run against their effect: ActionShowLog hides the panel and ActionHideLog
    // brings it back.
    c.ActionShowLog();
    QVERIFY(!st.logShown());
    // The width is kept while the panel is hidden, which is what lets the window return to 1080.
    QCOMPARE(c.ALogWidth(), 320);
    QCOMPARE(st.clientWidth(), 760);
    // The stored value is 1 for a hidden log and 0 for a shown one.
    QCOMPARE(iniSys().SystemLogShow(), 1);
    c.ActionHideLog();
    QVERIFY(st.logShown());
    QCOMPARE(st.clientWidth(), 1080);
    QCOMPARE(iniSys().SystemLogShow(), 0);
}

void TstMainController::storedHiddenLogStartsNarrow() {
    ShellFixture fx;
    // LogShow=1 means hidden. No width is stored, so the designed 370 is taken off the 1080, which
    // leaves 710.
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=12\r\n[System]\r\nLogShow=1\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    QVERIFY(!c.state().logShown());
    QCOMPARE(c.state().clientWidth(), 1080 - 370);
    c.ActionHideLog();
    QCOMPARE(c.state().clientWidth(), 1080);
}

// Opens a pseudo terminal in place of a real device, so the port really opens and closes without
// hardware.
void TstMainController::openPortWithBaudTextFallback() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    PtyPair pty;
    QVERIFY(pty.isValid());
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    TSerialFields &s = c.serialFields();
    s.setText(TSerialFields::CommName, pty.slavePath());
    s.setText(TSerialFields::Baud, QStringLiteral("abc"));
    QVERIFY(c.ActionUartOpen());
    QVERIFY(c.comm().OpenStatus());
    // The text is no number: the port runs at the fallback rate, the list's default.
    QCOMPARE(c.comm().BaudRate(), 9600u);
    // The state names what the button will do next, so an open port shows UartClose.
    QCOMPARE(c.state().portAction(), TMainWindowState::TPortAction::UartClose);
    // The log shows the rate in use, 9600, and not the text that was typed.
    QVERIFY(logHas(c.logModel(), QStringLiteral("%1 (9600,None,_8,_1,62) Opend ").arg(pty.slavePath())));

    // The address edit says 0: the list's number is not taken.
    QCOMPARE(processState().currentDevId(), 0);

    const TDataBind *clock = c.registerMap().dataBind(TRegisterMap::KeyClock);
    // Also leaves a request waiting, so that the close below has something to remove from the
    // queue.
    c.road().enqueueRead(*clock, false);
    // ... and its requests are timed for that same rate (a read at 9600: 2101 ms).
    QCOMPARE(c.road().sendTimer().interval(), 2101);
    QSignalSpy dropDown(&c, &TMainController::portDropDownCloseRequested);
    c.ActionUartClose();
    QVERIFY(!c.comm().OpenStatus());
    QCOMPARE(c.state().portAction(), TMainWindowState::TPortAction::UartOpen);
    // Closing the port also asks the view, once, to close the port button's drop-down.
    QCOMPARE(dropDown.count(), 1);
    QVERIFY(c.road().queue().isEmpty());

    // A port that does not open leaves the button as it was.
    s.setText(TSerialFields::CommName, fx.path(QStringLiteral("no-such-port")));
    s.setText(TSerialFields::Baud, QStringLiteral("9600"));
    QVERIFY(!c.ActionUartOpen());
    QCOMPARE(c.state().portAction(), TMainWindowState::TPortAction::UartOpen);
    QVERIFY(logHas(c.logModel(), fx.path(QStringLiteral("no-such-port")) + QStringLiteral(" Open Failure ")));
}

void TstMainController::portListRefreshKeepsText() {
    ShellFixture fx;
    TMainController c;
    // Stands in for the ports of the machine, so the expected list is fixed.
    c.setPortLister([] { return QStringList{"ttyS0", "ttyUSB0"}; });
    c.FormCreate();
    c.serialFields().setText(TSerialFields::CommName, QStringLiteral("/tmp/ttyZEQ"));
    // Opening the list replaces its items but not the text. The port field accepts a name that is
    // not listed, whereas the byte size field goes back to its default for an unknown one.
    c.dxBarComboCommNameDropDown();
    QCOMPARE(c.serialFields().items(TSerialFields::CommName), (QStringList{"ttyS0", "ttyUSB0"}));
    QCOMPARE(c.serialFields().text(TSerialFields::CommName), QStringLiteral("/tmp/ttyZEQ"));
}

void TstMainController::productTypeRestartAfterSaving() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=14\r\n"));
    loadStartupSettings();
    auto c = std::make_unique<TMainController>();
    c->FormCreate();
    QVERIFY(c->FormShow({}));
    QSignalSpy close(c.get(), &TMainController::closeRequested);
    QVERIFY(!c->restartRequested());
    // The click sets the kind to 0, marks the restart and asks for the close by a signal. It does
    // not end the tool itself, so the test carries out the exit.
    c->dxBarLargeButton3Click();
    QCOMPARE(close.count(), 1);
    QVERIFY(c->restartRequested());
    QCOMPARE(processState().productKind(), 0);
    exitTool(c);
    // The next start finds kind 0 and asks again.
    QCOMPARE(TIniFile(fx.path(QStringLiteral("Cfg.ini"))).readInteger(QStringLiteral("Select"), QStringLiteral("SelectType"), -1), 0);
}

void TstMainController::unavailableWindowsLogAHint() {
    ShellFixture fx;
    TMainController c;
    c.FormCreate();
    // The command leaves a hint in the log, and the logging of frames stays switched on.
    c.ActionUseCloud();
    QVERIFY(logHas(c.logModel(), TMainController::cloudUnavailableText()));
    QVERIFY(streamSwitch());
}

// The function handed over stands for the firmware window. The port is closed and the frames are
// muted before it runs, and the frames come back when it ends, whether it returns or throws.
void TstMainController::firmwareCommandClosesPortAndMutesFrames() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    PtyPair pty;
    QVERIFY(pty.isValid());
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    c.serialFields().setText(TSerialFields::CommName, pty.slavePath());
    QVERIFY(c.ActionUartOpen());

    // While the window is shown the main port is closed and no frame is logged anywhere.
    bool shown = false;
    c.dxBarLargeButtonFwUpClick([&] {
        shown = true;
        QVERIFY(!c.comm().OpenStatus());
        QCOMPARE(c.state().portAction(), TMainWindowState::TPortAction::UartOpen);
        QVERIFY(!streamSwitch());
    });
    // The checks inside the function count only if it was called, so that is verified separately.
    QVERIFY(shown);
    QVERIFY(streamSwitch());
    // The port stays closed afterwards; opening it again is left to the operator.
    QVERIFY(!c.comm().OpenStatus());
    QVERIFY(logHas(c.logModel(), QStringLiteral("Serial port %1 closed").arg(pty.slavePath())));

    // A window that fails to show still gives the frames back.
    bool thrown = false;
    try {
        // The exception must reach the caller, and the frame logging has to be switched back on
        // while it passes through.
        c.dxBarLargeButtonFwUpClick([] { throw std::runtime_error("no window"); });
    } catch (const std::runtime_error &) {
        thrown = true;
    }
    QVERIFY(thrown);
    QVERIFY(streamSwitch());
}

void TstMainController::searchPortText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");
    QTest::newRow("default") << "48899" << 48899;
    // Numbers are cut to 16 bits: 70000 - 65536 = 4464, and -1 becomes 65535. A text that is no
    // number gives the default 48899.
    QTest::newRow("above 16 bits") << "70000" << 4464;
    QTest::newRow("letters") << "abc" << 48899;
    QTest::newRow("empty") << "" << 48899;
    QTest::newRow("negative") << "-1" << 65535;
}

void TstMainController::searchPortText() {
    QFETCH(QString, text);
    QFETCH(int, port);
    QCOMPARE(int(TNetworkMode::searchPortFromText(text)), port);
}

// This edit treats its text differently from the search port: a number above 16 bits is refused
// instead of cut, and a refused text leaves the last good port in place.
void TstMainController::tcpPortEdit() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[NET]\r\nNETPort=502\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    TNetworkMode &net = c.network();
    QCOMPARE(net.tcpPortText(), QStringLiteral("502"));
    net.dxBarEditTcpSPortPropertiesChange(QStringLiteral("0"));
    QCOMPARE(processState().tcpServerPort(), quint16(0));
    // Cut to 16 bits this would be 4464; the port stays at the 0 set before.
    net.dxBarEditTcpSPortPropertiesChange(QStringLiteral("70000"));
    QCOMPARE(processState().tcpServerPort(), quint16(0));
    const int lines = c.logModel().lineCount();
    // An empty text also keeps the port, and adds to the log.
    net.dxBarEditTcpSPortPropertiesChange(QString());
    QCOMPARE(processState().tcpServerPort(), quint16(0));
    QVERIFY(c.logModel().lineCount() > lines);
    net.dxBarEditTcpSPortPropertiesChange(QStringLiteral("28900"));
    QCOMPARE(processState().tcpServerPort(), quint16(28900));
}

void TstMainController::foundDevicesTable() {
    TFoundDevicesModel m;
    QSignalSpy count(&m, &TFoundDevicesModel::countChanged);
    m.append({QStringLiteral("192.168.1.20"), QStringLiteral("a controller with a long name"),
              QStringLiteral("0A0000000001"), QStringLiteral("7")});
    m.append({QStringLiteral("192.168.1.21"), QStringLiteral("gate"), QStringLiteral("0A0000000002"),
              QStringLiteral("$1F")});
    QCOMPARE(m.rowCount(), 2);
    QCOMPARE(count.count(), 2);
    // Fields hold at most 20 characters, so the name is cut right after the blank that follows the
    // second "a".
    QCOMPARE(m.rows()[0].DevName, QStringLiteral("a controller with a "));
    QCOMPARE(m.rows()[0].DevName.size(), 20);
    QCOMPARE(m.columnCount(), 4);
    QCOMPARE(m.headerData(0, Qt::Horizontal).toString(), QStringLiteral("DevIP"));
    QCOMPARE(m.headerData(3, Qt::Horizontal).toString(), QStringLiteral("DevID"));
    QCOMPARE(m.devIdOfIp(QStringLiteral("192.168.1.20")), std::optional<int>(7));
    // The number is written in hexadecimal with a leading $: $1F is 31.
    QCOMPARE(m.devIdOfIp(QStringLiteral("192.168.1.21")), std::optional<int>(31));
    // An unknown address gives an empty optional and no number, so it cannot be mistaken for a
    // device with the number 0.
    QCOMPARE(m.devIdOfIp(QStringLiteral("192.168.1.22")), std::nullopt);
    QCOMPARE(m.rowOfIp(QStringLiteral("fe80::A")), std::nullopt);
    m.append({QStringLiteral("fe80::a"), {}, {}, QStringLiteral("1")});
    // The row was added as fe80::a; letters in an address are compared without regard to case. The
    // result is the row index, so the third row is 2.
    QCOMPARE(m.rowOfIp(QStringLiteral("FE80::A")), std::optional<int>(2));
    // A cut never leaves half a character behind.
    const QString emoji = QString(19, u'x') + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units, 21 in all with the 19 letters. A plain cut at 20 would
    // keep its first half, so the whole character is dropped and 19 remain.
    QCOMPARE(TFoundDevicesModel::cutField(emoji), QString(19, u'x'));
    m.clear();
    QCOMPARE(m.rowCount(), 0);
    QCOMPARE(count.last().at(0).toInt(), 0);
}

void TstMainController::pickUnknownAddressKeepsDevice() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[Device]\r\nDevId=9\r\n"));
    loadStartupSettings();
    TMainController c;
    c.FormCreate();
    QVERIFY(c.FormShow({}));
    // The search list belongs to the network mode, so that mode is entered first.
    c.network().ActionUseTcpExecute();
    // A text no row has: the address and IP stay; nothing to connect to at an empty text.
    c.network().cxLookupUDPSearchPropertiesChange(QString());
    QCOMPARE(processState().currentDevId(), 9);
    QCOMPARE(processState().currentDevIp(), QString());
    QVERIFY(!c.writer().commandStrip().webpageVisible());
    // The clear command empties the list and the box and forgets the address.
    QAbstractItemModelTester tester(&c.foundDevices(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    c.foundDevices().append({QStringLiteral("10.0.0.5"), QStringLiteral("x"), QStringLiteral("0A0000000001"),
                             QStringLiteral("4")});
    c.state().setUdpLookupText(QStringLiteral("10.0.0.5"));
    c.network().dxBarButton1Click();
    QCOMPARE(c.foundDevices().rowCount(), 0);
    QCOMPARE(c.state().udpLookupText(), QString());
    QCOMPARE(c.state().countText(), QStringLiteral("0"));
    // The clear command sets the number from 9 to 0, while the empty text above left it alone.
    QCOMPARE(processState().currentDevId(), 0);
}

void TstMainController::captionFormat() {
    QCOMPARE(mainWindowCaption(11, QStringLiteral("1.1.7")), QStringLiteral("ZEQ-TR8-LW V1.1.7"));
    // The parts of the version are shown as numbers, so leading zeros go: 01.02.03 becomes 1.2.3.
    QCOMPARE(mainWindowCaption(13, QStringLiteral("01.02.03")), QStringLiteral("ZEQ-TR4T-LW V1.2.3"));
    // An unknown kind leaves the model name empty and an empty version leaves the bare V; neither
    // drops the fixed parts of the caption.
    QCOMPARE(mainWindowCaption(99, QStringLiteral("1.1.7")), QStringLiteral("ZEQ- V1.1.7"));
    QCOMPARE(mainWindowCaption(12, QString()), QStringLiteral("ZEQ-TR8-LC V"));
}

namespace {
// Whether the process is still running (a zombie has ended).
bool running(qint64 pid) {
    // The entry in /proc also exists for a zombie, so the state letter has to be read. In a line
    // such as "1234 (sleep) Z 1" it stands two places after the closing bracket. The last bracket
    // is searched for because the program's name may contain brackets itself. A file that cannot
    // be opened means the process is gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.size() > close + 2 && text.at(close + 2) != 'Z' && text.at(close + 2) != 'X';
}
}  // namespace

// A child that sleeps for half a second plays the previous run. Its process number is passed in
// the environment, as a restarted tool would find it.
void TstMainController::restartWaitsForThePreviousRun() {
    const QByteArray hint = restartHintVariable().toLatin1();
    QProcess previous;
    previous.start(QStringLiteral("sleep"), {QStringLiteral("0.5")});
    QVERIFY(previous.waitForStarted());
    const qint64 pid = previous.processId();
    QVERIFY(running(pid));
    qputenv(hint.constData(), QByteArray::number(pid));
    // Must not return before the child has ended, which the next check confirms.
    waitForPreviousInstance();
    QVERIFY(!running(pid));
    // The hint does not reach the processes we start.
    QVERIFY(!qEnvironmentVariableIsSet(hint.constData()));
    // Lets QProcess collect the ended child, so that its number names nothing running in the loop
    // below.
    QVERIFY(previous.waitForFinished());

    // A hint that names nothing running, or nothing at all, is passed at once.
    for (const QByteArray &v : {QByteArray::number(pid), QByteArray("abc"), QByteArray::number(QCoreApplication::applicationPid())}) {
        qputenv(hint.constData(), v);
        waitForPreviousInstance(60000);
        QVERIFY(!qEnvironmentVariableIsSet(hint.constData()));
    }
}

// Runs on a QCoreApplication without a display, which works because the controller keeps the
// window's state in plain objects.
QTEST_GUILESS_MAIN(TstMainController)
#include "tst_main_controller.moc"
