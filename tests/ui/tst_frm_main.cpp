// The main window on screen: start-up with and without a stored product kind,
// the files written at exit, the language switch, mode, page and log switching.
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>
#include <QTcpServer>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include "app/ini_file.h"
#include "app/main_captions.h"
#include "app/main_controller.h"
#include "app/network_mode.h"
#include "app/shell_fixture.h"
#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "control/io_panel_state.h"
#include "discovery/device.h"
#include "link/tcp_link.h"
#include "registers/data_bind.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/register_text.h"
#include "ui/bar_field.h"
#include "ui/caption_target.h"
#include "ui/frm_main.h"
#include "ui/frm_select.h"
#include "ui/log_view.h"
#include "ui/lookup_box.h"
#include "ui/io_page.h"
#include "ui/main_actions.h"
#include "ui/param_page.h"
#include "ui/toggle_switch.h"

namespace {

// Finds a child by type and object name. A missing one ends the whole run through qFatal, so
// callers use the result without a null check; a renamed control shows up here by its name.
template <typename T>
T *child(QObject *o, const char *name) {
    T *c = o->findChild<T *>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// Answers the product dialog once it is up: it runs its own loop, so the test
// reaches it from a timer.
void answerDialog(QObject *context, std::function<void(TFrmSelect *)> answer) {
    // The timer belongs to `context`, so it goes with the window if no dialog ever comes. Call
    // this before show(): once the dialog's own loop runs, the test's next line waits until the
    // dialog closes.
    auto *timer = new QTimer(context);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, context, [timer, answer] {
        auto *dlg = qobject_cast<TFrmSelect *>(QApplication::activeModalWidget());
        if (!dlg) return;
        // Stopped before the answer runs, so a later tick cannot answer a second time.
        // deleteLater() is needed because this code runs inside the timer's own signal.
        timer->stop();
        timer->deleteLater();
        answer(dlg);
    });
    timer->start();
}

// Every caption the window shows, by control name: actions, and the controls
// that do not take their text from an action.
QHash<QString, QString> captions(TFrmMain &frm) {
    QHash<QString, QString> out;
    for (QObject *o : frm.findChildren<QObject *>()) {
        if (o->objectName().isEmpty()) continue;
        // A tool button with a default action shows that action's text, so it is counted under the
        // action's name and not twice.
        if (auto *b = qobject_cast<QToolButton *>(o); b && b->defaultAction()) continue;
        const QString text = captionOf(o);
        // Actions go in even with an empty caption; other objects need a text to be taken. The
        // name is the key, so of two objects with one name the last one found stays.
        if (!text.isEmpty() || qobject_cast<QAction *>(o)) out.insert(o->objectName(), text);
    }
    // Rows, categories and indicators are read from the controller's own state. A row can have
    // several captions; joined with '|' they make one entry, so a change in one of them changes
    // the entry.
    for (const TParamGridRow *row : frm.controller().grid().rows()) out.insert(row->objectName(), row->captions().join(u'|'));
    for (const TParamGridCategory *cat : frm.controller().grid().categories()) out.insert(cat->objectName(), cat->caption());
    TIoPanelState &io = frm.controller().ioPanel();
    for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) {
        const auto &ind = io.indicator(TIoPanelState::TIndicatorId(id));
        out.insert(ind.name, ind.caption);
    }
    return out;
}

}  // namespace

// The tests share one order of steps: make the ShellFixture, write Cfg.ini if the test needs one,
// call loadStartupSettings(), then build the controller and the window. Settings written after the
// load would come too late for the window. The window is declared after its controller, so it is
// destroyed first.
class TstFrmMain : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartAsksForTheProduct();
    void storedKindOpensStraightAway();
    void languageSwitchChangesOnlyTheListedCaptions();
    void modeButtonsSwitchTheDeviceStrip();
    void logButtonKeepsTheWindowWidth();
    void pageButtonSwitchesPages();
    void pickingAFoundDeviceConnects();
    void framingChoiceIsKeptAndUsed();
    void productTypeButtonClosesForRestart();
    void logPanelShowsTheConsoles();
    void everyListedCaptionFindsItsControl_data();
    void everyListedCaptionFindsItsControl();
    void captionsFitInBothLanguages_data();
    void captionsFitInBothLanguages();
};

// With no Cfg.ini written there is no stored product kind, so the window asks for one. The test
// answers, checks the window for that choice, and then checks what is saved once the window is
// gone.
void TstFrmMain::firstStartAsksForTheProduct() {
    ShellFixture fx;
    loadStartupSettings();
    {
        TMainController c;
        c.setInstanceCounter([] { return 1; });
        TFrmMain frm(&c);
        answerDialog(&frm, [](TFrmSelect *dlg) {
            child<QComboBox>(dlg, "cbbProductType")->setCurrentIndex(2);
            child<QComboBox>(dlg, "cbbTransducerType")->setCurrentIndex(1);
            QTest::mouseClick(child<QPushButton>(dlg, "cxButtonSure"), Qt::LeftButton);
        });
        frm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frm));
        QTRY_VERIFY(c.isShown());
        // Entry 2 of the product list with entry 1 of the transducer list gives kind 13, which the
        // title shows as ZEQ-TR4T-LW.
        QCOMPARE(processState().productKind(), 13);
        QCOMPARE(frm.windowTitle(), QStringLiteral("ZEQ-TR4T-LW V%1").arg(fileVersionText(QStringLiteral(ZEQIO_VERSION))));
        QCOMPARE(frm.size(), QSize(1080, 679));
        // Equal minimum and maximum sizes mean that the user cannot resize the window.
        QCOMPARE(frm.minimumSize(), frm.maximumSize());
        QCOMPARE(frm.pages()->currentWidget(), static_cast<QWidget *>(frm.ioPage()));
        // For kind 13 switch 4 can be used and switch 5 cannot; for kind 12, in the next test,
        // switch 8 can be used as well.
        QVERIFY(!child<QWidget>(&frm, "AbToggleSwitch5")->isEnabled());
        QVERIFY(child<QWidget>(&frm, "AbToggleSwitch4")->isEnabled());
        QVERIFY(child<QLineEdit>(&frm, "cxTextEditUart")->isVisible());
        QCOMPARE(child<QLineEdit>(&frm, "cxTextEditUart")->text(), QStringLiteral("0"));
        QVERIFY(!child<QWidget>(&frm, "cxLookupUDPSearch")->isVisible());
        // The voltage calibration row is there and the current one is not, in step with the
        // IsVoltage1 value of 1 that is read from Cfg.ini below.
        QVERIFY(c.grid().row(QStringLiteral("cxMultiEditorRowCalibrationV1"))->exists());
        QVERIFY(!c.grid().row(QStringLiteral("cxMultiEditorRowCalibrationA1"))->exists());
        QVERIFY(frm.close());
    }
    // The window and the controller have left their scope by now, so whatever they store while
    // closing is done before the files are read.
    QVERIFY(saveExitSettings());
    const TIniFile cfg(fx.path(QStringLiteral("Cfg.ini")));
    QStringList keys;
    for (const QString &section : cfg.sections()) keys << cfg.keys(section);
    // The comparison covers names, number and order, section after section. A new key, a dropped
    // one or a changed order of writing fails here, and the list then has to be brought in line.
    QCOMPARE(keys, (QStringList{"Locale", "LogShow", "ATUartSendIntervalMs", "ATUdpSendIntervalMs", "ATMaxReSendNum",
                                "ShowStream", "DevId", "IsEletric1", "IsEletric2", "IsVoltage1", "IsVoltage2",
                                "UserName", "SelectType", "NETPort"}));
    QCOMPARE(cfg.readInteger(QStringLiteral("Select"), QStringLiteral("SelectType"), 0), 13);
    QCOMPARE(cfg.readInteger(QStringLiteral("Device"), QStringLiteral("IsVoltage1"), 0), 1);
    QVERIFY(fx.exists(QStringLiteral("Language.ini")));
    const TIniFile store(fx.path(QStringLiteral("ZeqIO")));
    QCOMPARE(store.readString(QStringLiteral("dxBarComboBaud"), QStringLiteral("Text")), QStringLiteral("9600"));
    QCOMPARE(store.readString(QStringLiteral("dxBarComboParity"), QStringLiteral("Text")), QStringLiteral("None"));
}

void TstFrmMain::storedKindOpensStraightAway() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=12\r\n[Device]\r\nDevId=17\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    // The watcher is there to catch a dialog that should not come. If one did, it would run its
    // own loop and hold up the test, so the watcher closes it and leaves a mark in `asked`.
    bool asked = false;
    answerDialog(&frm, [&asked](TFrmSelect *dlg) {
        asked = true;
        dlg->done(0);
    });
    frm.show();
    QTRY_VERIFY(c.isShown());
    QVERIFY(!asked);
    QCOMPARE(frm.windowTitle(), QStringLiteral("ZEQ-TR8-LC V%1").arg(fileVersionText(QStringLiteral(ZEQIO_VERSION))));
    // DevId=17 from the file must reach the address field; the test before this one, without a
    // file, finds 0 there.
    QCOMPARE(child<QLineEdit>(&frm, "cxTextEditUart")->text(), QStringLiteral("17"));
    QVERIFY(child<QWidget>(&frm, "AbToggleSwitch8")->isEnabled());
}

// Takes all captions before and after a switch from Chinese to English and compares the two sets
// by control name. What changed must be on the list of translated controls, and a few captions are
// checked word for word.
void TstFrmMain::languageSwitchChangesOnlyTheListedCaptions() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[System]\r\nLocale=2052\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QCOMPARE(child<QAction>(&frm, "ActionUseUart")->text(), QStringLiteral("通过串口操作"));
    QCOMPARE(child<TBarField>(&frm, "dxBarComboBaud")->caption(), QStringLiteral("波特率"));
    const QHash<QString, QString> before = captions(frm);

    // "English" is the first entry of the language button's menu.
    QMenu *menu = frm.languageMenu();
    QVERIFY(menu->actions().size() >= 2);
    QCOMPARE(menu->actions().first()->text(), QStringLiteral("English"));
    menu->actions().first()->trigger();
    QCOMPARE(child<QToolButton>(&frm, "dxBarLargeButtonLang")->toolTip(), QStringLiteral("English (Original translation)"));
    const QHash<QString, QString> after = captions(frm);

    QSet<QString> listed;
    for (const TCaptionEntry &e : mainCaptionEntries(11)) {
        listed << e.control;
        // A listed name can lead to a target with another object name. Both are accepted, since
        // captions() reports objects under their own names.
        if (QObject *target = frm.captionTarget(e.control)) listed << target->objectName();
    }
    // The serial search button shows the caption of the action it carries.
    listed << QStringLiteral("ActionUartSearch");
    // The tool's own controls (parameter profiles, log view tools, trend, fleet) follow the language too.
    for (const char *own : {"dxBarLargeButtonProfiles", "ActionProfileSave", "ActionProfileLoad", "cxButtonTrend", "cxButtonFleet", "TBusMonitorAction",
                            "ActionLogCopy", "ActionLogSelectAll", "ActionLogFind", "ActionLogFindNext",
                            "ActionLogFindPrevious", "ActionLogSave", "ActionLogClear"})
        listed << QString::fromLatin1(own);
    // A name missing from `before` yields an empty string there, so a caption that first appears
    // after the switch counts as changed too.
    QStringList changed;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        if (before.value(it.key()) != it.value()) changed << it.key();
    for (const QString &name : std::as_const(changed)) QVERIFY2(listed.contains(name), qPrintable(name));
    // The loop above would also pass with nothing changed; the lower bound makes sure the switch
    // really took place.
    QVERIFY(changed.size() > 60);
    QCOMPARE(child<QAction>(&frm, "ActionUseUart")->text(), QStringLiteral("Operate By Serial Port"));
    QCOMPARE(child<QToolButton>(&frm, "dxBarLargeButtonUseUart")->text(), QStringLiteral("Operate By Serial Port"));
    QCOMPARE(child<TBarField>(&frm, "dxBarEditTcpSPort")->caption(), QStringLiteral("TCPS Port"));
    // The space at the end is part of the expected caption.
    QCOMPARE(child<QPushButton>(&frm, "cxButtonRestart")->text(), QStringLiteral("Restart "));
    QCOMPARE(child<TToggleSwitch>(&frm, "dxToggleSwitch1")->caption(), QStringLiteral("Auto Refresh"));
    QCOMPARE(child<QToolButton>(&frm, "dxBarButtonUartSearch")->text(), QStringLiteral("Search"));
    // Captions outside the list stay as designed.
    QCOMPARE(after.value(QStringLiteral("cxGroupBoxLog")), QStringLiteral("LOG"));
    QCOMPARE(after.value(QStringLiteral("ActionUartStop")), QStringLiteral("停止"));
}

// Goes from serial to network mode and back. Each way it first leaves a read in the queue and the
// refresh timer running, to show that a mode change clears both, and then checks which controls
// the strip offers.
void TstFrmMain::modeButtonsSwitchTheDeviceStrip() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n[Device]\r\nDevId=5\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    TDeviceRoad &road = c.road();
    const TDataBind *clock = c.registerMap().dataBind(TRegisterMap::KeyClock);
    // Without a waiting read and a running timer, the checks for an empty queue and a stopped
    // timer below would prove nothing.
    road.enqueueRead(*clock, false);
    QTest::mouseClick(child<TToggleSwitch>(&frm, "dxToggleSwitch1"), Qt::LeftButton);
    QVERIFY(road.refreshTimer().isActive());

    QTest::mouseClick(child<QToolButton>(&frm, "dxBarLargeButtonUseUdp"), Qt::LeftButton);
    QVERIFY(!processState().serialMode());
    QVERIFY(road.queue().isEmpty());
    QVERIFY(!road.refreshTimer().isActive());
    // The switch has to go off together with the timer, or it would show a refresh that no longer
    // runs.
    QVERIFY(!child<TToggleSwitch>(&frm, "dxToggleSwitch1")->isOn());
    QVERIFY(child<QAction>(&frm, "ActionUseTcp")->isChecked());
    QVERIFY(!child<QAction>(&frm, "ActionUseUart")->isChecked());
    QVERIFY(child<QWidget>(&frm, "cxLookupUDPSearch")->isVisible());
    QVERIFY(child<QWidget>(&frm, "cxButtonUDPSearch")->isVisible());
    QVERIFY(!child<QWidget>(&frm, "cxTextEditUart")->isVisible());
    QVERIFY(!child<QWidget>(&frm, "dxBarButtonUartSearch")->isVisible());
    QVERIFY(!child<QWidget>(&frm, "dxBarLargeButtonUart")->isVisible());
    QVERIFY(!child<QWidget>(&frm, "dxBarLargeButtonFwUp")->isVisible());
    QVERIFY(child<QAction>(&frm, "ActionSearch")->isEnabled());
    QVERIFY(!child<QAction>(&frm, "ActionUartSearch")->isEnabled());
    QCOMPARE(child<TBarField>(&frm, "dxBarEditSearchWord")->text(), QStringLiteral("NET-IO"));
    QCOMPARE(child<TBarField>(&frm, "dxBarEditSearchPort")->text(), QStringLiteral("48899"));
    QCOMPARE(child<TBarField>(&frm, "dxBarEditTcpSPort")->text(), QStringLiteral("28899"));

    // The same load again, this time in network mode, for the way back to serial.
    road.enqueueRead(*clock, false);
    QTest::mouseClick(child<TToggleSwitch>(&frm, "dxToggleSwitch1"), Qt::LeftButton);
    QVERIFY(road.refreshTimer().isActive());
    QTest::mouseClick(child<QToolButton>(&frm, "dxBarLargeButtonUseUart"), Qt::LeftButton);
    QVERIFY(processState().serialMode());
    QVERIFY(road.queue().isEmpty());
    QVERIFY(!road.refreshTimer().isActive());
    QVERIFY(!child<QWidget>(&frm, "cxLookupUDPSearch")->isVisible());
    QVERIFY(child<QWidget>(&frm, "dxBarLargeButtonUart")->isVisible());
    QVERIFY(child<QWidget>(&frm, "dxBarLargeButtonFwUp")->isVisible());
    // The address list takes the edit's place, showing the current address;
    // a digit typed into it brings the edit back with that digit.
    auto *list = child<QComboBox>(&frm, "cxLookupUartSearch");
    QVERIFY(list->isVisible());
    QCOMPARE(list->currentText(), QStringLiteral("5"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_7);
    QVERIFY(child<QWidget>(&frm, "cxTextEditUart")->isVisible());
    // The typed digit replaces the address: 5 followed by the key 7 gives 7, not 57, and the
    // process state takes it over at once.
    QCOMPARE(child<QLineEdit>(&frm, "cxTextEditUart")->text(), QStringLiteral("7"));
    QCOMPARE(processState().currentDevId(), 7);
}

// Hiding the log makes the window narrower by the log's width and showing it again restores both
// widths, so the rest of the window keeps its size. A log 300 wide would take the window from 1080
// to 780 and back.
void TstFrmMain::logButtonKeepsTheWindowWidth() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=14\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    auto *button = child<QToolButton>(&frm, "cxButtonLog");
    // The button carries ActionShowLog while the log is visible and ActionHideLog while it is
    // hidden: the action tells the present state, not what a click will do.
    QCOMPARE(button->defaultAction(), frm.actions()->ActionShowLog);
    const int logWidth = frm.logGroup()->width();
    QCOMPARE(frm.width(), 1080);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!frm.logGroup()->isVisible());
    QCOMPARE(frm.width(), 1080 - logWidth);
    QCOMPARE(button->defaultAction(), frm.actions()->ActionHideLog);
    // The stored value runs against its name: 1 stands for a hidden log and 0 for a visible one.
    QCOMPARE(iniSys().SystemLogShow(), 1);

    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(frm.logGroup()->isVisible());
    QCOMPARE(frm.width(), 1080);
    QCOMPARE(frm.logGroup()->width(), logWidth);
    QCOMPARE(button->defaultAction(), frm.actions()->ActionShowLog);
    QCOMPARE(iniSys().SystemLogShow(), 0);
}

void TstFrmMain::pageButtonSwitchesPages() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    auto *button = child<QToolButton>(&frm, "cxButtonPage");
    // Unlike the log button, this one carries the action of the page a click leads to: actionTab2
    // while the I/O page is shown, actionTab1 while the parameter page is.
    QCOMPARE(button->defaultAction(), frm.actions()->actionTab2);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(frm.pages()->currentWidget(), static_cast<QWidget *>(frm.paramPage()));
    QCOMPARE(button->defaultAction(), frm.actions()->actionTab1);
    // The button offers the other page only, not a menu of both.
    QCOMPARE(button->actions().size(), 1);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(frm.pages()->currentWidget(), static_cast<QWidget *>(frm.ioPage()));
}

// Plays a device search without a network search: a listening socket stands in for the controller,
// a device record is handed in directly, and a click on its row must connect to that socket.
void TstFrmMain::pickingAFoundDeviceConnects() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    QTcpServer controllerPort;
    QVERIFY(controllerPort.listen(QHostAddress::LocalHost, 0));
    // The system chose the port, so it is put into the process state after the settings are loaded
    // and before the window is built, which then shows it in its port field.
    processState().setTcpServerPort(controllerPort.serverPort());
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QCOMPARE(child<TBarField>(&frm, "dxBarEditTcpSPort")->text(), QString::number(controllerPort.serverPort()));
    QTest::mouseClick(child<QToolButton>(&frm, "dxBarLargeButtonUseUdp"), Qt::LeftButton);

    TDevice dev;
    dev.SetDsIp(QStringLiteral("127.0.0.1"));
    dev.SetDsName(QStringLiteral("bench"));
    dev.SetDsMac(QStringLiteral("0A0000000001"));
    dev.SetDsVer(QStringLiteral("9"));
    // Enters the device where the network mode takes in a new one; the count label must follow
    // straight away.
    c.network().DoNewDev(&dev);
    QCOMPARE(child<QLabel>(&frm, "cxLabel7")->text(), QStringLiteral("1"));

    // The operator opens the list and clicks the row.
    auto *box = child<TLookupBox>(&frm, "cxLookupUDPSearch");
    box->showPopup();
    QTableView *view = box->tableView();
    QTRY_VERIFY(view->isVisible());
    QCOMPARE(view->model()->columnCount(), 4);
    // visualRect() gives viewport coordinates and a table takes its mouse events on the viewport,
    // so the click goes there and not to the view itself.
    const QRect cell = view->visualRect(view->model()->index(0, 1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTRY_VERIFY(c.tcp().isConnected());
    // The two ends of the connection learn of it separately, so the listening side is waited for
    // on its own.
    QTRY_VERIFY(controllerPort.hasPendingConnections());
    QCOMPARE(box->currentText(), QStringLiteral("127.0.0.1"));
    // The address 9 comes from the text given to SetDsVer() above.
    QCOMPARE(processState().currentDevId(), 9);
    QCOMPARE(processState().currentDevIp(), QStringLiteral("127.0.0.1"));
    // isHidden() looks at the button's own flag, so the result does not depend on whether its
    // parents are on screen.
    QVERIFY(!child<QPushButton>(&frm, "cxBtnWebpage")->isHidden());

    // " 清空搜索记录" empties the list and the box.
    child<QAction>(&frm, "dxBarButton1")->trigger();
    QCOMPARE(box->count(), 0);
    QCOMPARE(box->currentText(), QString());
    QCOMPARE(child<QLabel>(&frm, "cxLabel7")->text(), QStringLiteral("0"));
}

// Follows the framing from Cfg.ini to the field and the link, then changes it in the field and
// looks for the new value in the link and in the saved file. At the end the field's texts must
// follow a language switch.
void TstFrmMain::framingChoiceIsKeptAndUsed() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n[NET]\r\nFraming=mbap\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    // Beside the server port in the search button's drop-down, as Cfg.ini left it.
    auto *field = child<TBarField>(&frm, "TComboFraming");
    bool inMenu = false;
    // Widgets sit in a menu through a QWidgetAction, so the field is found by comparing the
    // default widget of each such action.
    for (QAction *a : child<QMenu>(&frm, "dxBarPopupMenuSearch")->actions())
        if (auto *w = qobject_cast<QWidgetAction *>(a); w && w->defaultWidget() == field) inMenu = true;
    QVERIFY(inMenu);
    QCOMPARE(field->combo()->currentText(), QStringLiteral("Modbus TCP (MBAP)"));
    QCOMPARE(c.tcp().framing(), TTcpFraming::Mbap);

    field->combo()->setCurrentIndex(0);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // test sends it itself.
    Q_EMIT field->combo()->activated(0);
    QCOMPARE(c.tcp().framing(), TTcpFraming::Rtu);
    QVERIFY(saveExitSettings());
    QVERIFY2(fx.read(QStringLiteral("Cfg.ini")).contains("Framing=rtu"), fx.read(QStringLiteral("Cfg.ini")).constData());

    // The list follows the language.
    QMenu *languages = frm.languageMenu();
    QVERIFY(languages->actions().size() >= 2);
    // The second entry of the language menu is the Chinese one, as the expected texts below show.
    languages->actions().at(1)->trigger();
    QCOMPARE(field->combo()->itemText(1), QStringLiteral("Modbus TCP（MBAP）"));
    QCOMPARE(field->caption(), QStringLiteral("报文格式"));
}

// The button closes the window, sets the restart request on the controller and puts the product
// kind back to 0. The close is waited for, since it need not be finished when the click returns.
void TstFrmMain::productTypeButtonClosesForRestart() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QTest::mouseClick(child<QToolButton>(&frm, "dxBarLargeButton3"), Qt::LeftButton);
    QTRY_VERIFY(!frm.isVisible());
    QVERIFY(c.restartRequested());
    QCOMPARE(processState().productKind(), 0);
}

void TstFrmMain::logPanelShowsTheConsoles() {
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    auto *group = child<QGroupBox>(&frm, "cxGroupBoxLog");
    QCOMPARE(group->title(), QStringLiteral("LOG"));
    auto *view = group->findChild<TLogView *>();
    QVERIFY(view);
    QCOMPARE(view->model(), frm.logModel());
    // Start-up may have written lines already, so the test counts from here: one warning adds two
    // lines, a head at `start` and the message at `start + 1`.
    const int start = frm.logModel()->lineCount();

    // The window's own console: head items line type, writer and time; messages at 12 points.
    frm.logCtrl()->AddWarn(QStringLiteral("设备未连接，请先搜索设备"));
    QTRY_COMPARE(view->model()->rowCount(), start + 2);
    const QString head = view->model()->index(start, 0).data().toString();
    // The head must match as a whole, as in >[Warn][09:05:07:123], with three digits of
    // milliseconds after a third colon.
    QVERIFY2(QRegularExpression(QStringLiteral(R"(^>\[Warn\]\[\d\d:\d\d:\d\d:\d\d\d\]$)")).match(head).hasMatch(),
             qPrintable(head));
    const QModelIndex msg = view->model()->index(start + 1, 0);
    QCOMPARE(msg.data(TLogModel::PointSizeRole).toInt(), 12);
    // The new message has to be within the visible part, so the view must have scrolled to it if
    // the log was longer.
    QVERIFY(view->viewport()->rect().contains(view->visualRect(msg)));

    // "固件升级" shows the upgrade window modally, with frames kept out of every log meanwhile.
    bool sawWindow = false;
    // The timer is set before the click because the click returns only after the modal window has
    // closed. The callback runs in that window's loop, notes what it sees and closes it.
    QTimer::singleShot(0, &frm, [&] {
        auto *fw = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // streamSwitch() has to be off just while the window is open; it is checked again, as on,
        // after the window has closed.
        sawWindow = fw && fw->objectName() == QLatin1String("FrmFwUp") && !streamSwitch();
        // Closes whichever dialog is up, even one with another name, so that a wrong window fails
        // the test and does not hang it.
        if (fw) fw->reject();
    });
    QTest::mouseClick(child<QToolButton>(&frm, "dxBarLargeButtonFwUp"), Qt::LeftButton);
    QVERIFY(sawWindow);
    QVERIFY(streamSwitch());
    // A window that was merely hidden would still be found as a child, so this asks for its
    // removal.
    QVERIFY(!frm.findChild<QDialog *>(QStringLiteral("FrmFwUp")));
    // "清空" empties the view.
    QTest::mouseClick(child<QPushButton>(&frm, "cxButton5"), Qt::LeftButton);
    QTRY_COMPARE(view->model()->rowCount(), 0);
}

namespace {
// A settings file that starts the window on a product kind in a language.
QByteArray kindAndLocaleIni(int kind, const QByteArray &locale) {
    // For 11 and "2052" the result holds SelectType=11 under [Select] and Locale=2052 under
    // [System].
    return "[Select]\r\nSelectType=" + QByteArray::number(kind) + "\r\n[System]\r\nLocale=" + locale + "\r\n";
}
}  // namespace

// Two rows are enough to cover both languages and two product kinds. The locale is kept as text
// because it is pasted into the settings file as it stands.
void TstFrmMain::everyListedCaptionFindsItsControl_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("TR8-LW Chinese") << 11 << QByteArray("2052");
    QTest::newRow("TR4-LC English") << 14 << QByteArray("0");
}

// The language switch finds every control its list names, and the control then
// shows the caption the list gives it.
void TstFrmMain::everyListedCaptionFindsItsControl() {
    QFETCH(int, kind);
    QFETCH(QByteArray, locale);
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), kindAndLocaleIni(kind, locale)));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QStringList listed;
    // Entries of other kinds are left out, as they do not name a control. The comparison below
    // includes the order, so the controller must report the controls in the order of the list.
    for (const TCaptionEntry &e : mainCaptionEntries(kind))
        if (e.kind == TCaptionEntry::Control) listed << e.control;
    QCOMPARE(c.captionControls(), listed);
    // Names are gathered and compared with an empty list at the end, so one failed run reports all
    // the missing controls together.
    QStringList missing;
    for (const QString &name : listed) {
        // Two things can go wrong with a name: it leads to no control, or the control shows a text
        // other than the one the controller holds for it.
        const QObject *target = frm.captionTarget(name);
        if (!target || captionOf(target) != c.caption(name)) missing << name;
    }
    QCOMPARE(missing, QStringList());
    // These three must lie inside the I/O page, at whatever depth; being found somewhere in the
    // window is not enough.
    for (const char *name : {"cxGroupBox3", "cxLabel1", "cxLabel6"})
        QVERIFY2(frm.ioPage()->isAncestorOf(child<QWidget>(&frm, name)), name);
}

// Four product kinds in two languages make eight rows, since both the kind and the language can
// change which captions have to fit.
void TstFrmMain::captionsFitInBothLanguages_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("TR8-LW Chinese") << 11 << QByteArray("2052");
    QTest::newRow("TR8-LW English") << 11 << QByteArray("0");
    QTest::newRow("TR4-LW Chinese") << 13 << QByteArray("2052");
    QTest::newRow("TR4-LW English") << 13 << QByteArray("0");
    QTest::newRow("TR8-LC Chinese") << 12 << QByteArray("2052");
    QTest::newRow("TR8-LC English") << 12 << QByteArray("0");
    QTest::newRow("TR4-LC Chinese") << 14 << QByteArray("2052");
    QTest::newRow("TR4-LC English") << 14 << QByteArray("0");
}

// In the fixed window every button shows its whole caption, in either
// language, on both pages, with the logic panel shown; so do the logic
// panel's headers. After a read the header's texts give way: a cut one
// carries its whole text as tool tip, the switches keep their size.
void TstFrmMain::captionsFitInBothLanguages() {
    QFETCH(int, kind);
    QFETCH(QByteArray, locale);
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), kindAndLocaleIni(kind, locale)));
    loadStartupSettings();
    TMainController c;
    TFrmMain frm(&c);
    frm.show();
    QTRY_VERIFY(c.isShown());
    QVERIFY(QTest::qWaitForWindowExposed(&frm));

    // Gathers a line for each control that does not fit, over all the checks, so a single run
    // shows the full list.
    QStringList cut;
    // Processes pending events, then measures the controls of the page now shown. `page` goes into
    // the report, to tell the passes apart.
    const auto check = [&cut, &frm](const char *page) {
        QApplication::processEvents();
        QTest::qWait(50);  // layouts that follow new captions settle
        for (QAbstractButton *b : frm.findChildren<QAbstractButton *>()) {
            // Buttons on the page that is not shown are skipped here, which is why the check runs
            // again after the page switch.
            if (!b->isVisibleTo(&frm) || b->text().isEmpty()) continue;
            // sizeHint() is the room the button needs for its text: one that is 70 wide and needs
            // 82 is reported as 70<82.
            if (b->width() < b->sizeHint().width())
                cut << QStringLiteral("%1 %2 \"%3\" %4<%5").arg(QLatin1String(page), b->objectName(), b->text())
                           .arg(b->width()).arg(b->sizeHint().width());
            // Outside a scrolling area a button also lies wholly inside the window.
            bool scrolls = false;
            for (QWidget *w = b->parentWidget(); w && !scrolls; w = w->parentWidget())
                scrolls = qobject_cast<QAbstractScrollArea *>(w) != nullptr;
            // Brings the button into window coordinates, since its own position counts from its
            // parent.
            const QRect r(b->mapTo(&frm, QPoint(0, 0)), b->size());
            if (!scrolls && !frm.rect().contains(r))
                cut << QStringLiteral("%1 %2 \"%3\" outside the window").arg(QLatin1String(page), b->objectName(), b->text());
        }
        // The logic rows' lists show their longest entry whole.
        for (QComboBox *box : frm.findChildren<QComboBox *>()) {
            if (!box->isVisibleTo(&frm) || !box->objectName().startsWith(QLatin1String("cxComboBox"))) continue;
            if (box->width() < box->sizeHint().width())
                cut << QStringLiteral("%1 %2 %3<%4").arg(QLatin1String(page), box->objectName())
                           .arg(box->width()).arg(box->sizeHint().width());
        }
        for (TToggleSwitch *t : frm.findChildren<TToggleSwitch *>()) {
            if (t->isVisibleTo(&frm) && t->width() < t->sizeHint().width())
                cut << QStringLiteral("%1 %2 %3<%4").arg(QLatin1String(page), t->objectName())
                           .arg(t->width()).arg(t->sizeHint().width());
        }
        for (QLabel *l : frm.findChildren<QLabel *>()) {
            if (!l->isVisibleTo(&frm) || !l->objectName().startsWith(QLatin1String("cxLabel"))) continue;
            // A label may be cut as long as its tool tip carries the same text; a cut label with
            // another tool tip, or none, is reported.
            if (l->width() < l->sizeHint().width() && l->toolTip() != l->text())
                cut << QStringLiteral("%1 %2 \"%3\" %4<%5").arg(QLatin1String(page), l->objectName(), l->text())
                           .arg(l->width()).arg(l->sizeHint().width());
        }
    };
    check("io");
    // What a read puts into the header: a name filling its 32 bytes, versions.
    const auto language = RegisterText::labelLanguage(locale.toInt());
    TIoPanelState &io = c.ioPanel();
    // W is among the widest letters in most fonts, so 32 of them come close to the longest name a
    // device can hold.
    io.setDeviceNameText(RegisterText::deviceName(QByteArray(32, 'W'), language));
    // The conversions of both versions hand back a result that may be empty; value() insists on
    // one, so bytes they refuse do not pass unnoticed.
    io.setSoftwareVersionText(RegisterText::softwareVersion(QByteArray("\x01\x23", 2), language).value());
    io.setHardwareVersionText(RegisterText::hardwareVersion(QByteArray("\x02\x10", 2), language).value());
    check("io after a read");
    // The versions whole, not only in a tool tip: the firmware section has them checked.
    for (const char *name : {"cxLabel4", "cxLabel5"}) {
        // Stricter than the label rule in check(): here the width alone counts and a tool tip does
        // not help.
        const QLabel *version = child<QLabel>(&frm, name);
        if (version->width() < version->sizeHint().width())
            cut << QStringLiteral("%1 \"%2\" elided after a read").arg(QLatin1String(name), version->text());
    }
    QTest::mouseClick(child<QToolButton>(&frm, "cxButtonPage"), Qt::LeftButton);
    // The logic panel is opened by this box, so it must be ticked before the page is measured.
    child<QCheckBox>(&frm, "cxCheckBoxCondition")->setChecked(true);
    check("parameters");

    // The one verdict for all passes; the report has a line for each control found too small or
    // out of place.
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
}

// Supplies main() with a QApplication, which the widgets need. The include after it brings in the
// meta-object code for the test class, needed here because the class is declared in a source file
// and not in a header.
QTEST_MAIN(TstFrmMain)
#include "tst_frm_main.moc"
