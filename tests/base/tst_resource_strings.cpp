/*
 * Checks the registry of interface texts: its names and their order, the built-in English texts,
 * translations laid over them, and the signal sent on a change. Every test works on the one object
 * behind TResourceStrings::instance(), so what one test sets would be seen by the next if cleanup
 * did not put it back. A text is stored with setText and read back through lookup or resStr, which
 * give the built-in English where no translation was set. builtin keeps returning the English
 * whatever was laid over it.
 */
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "base/resource_strings.h"

namespace {
// The registry's names in registration order.
const QStringList kNames{
    "_Translator", "resBtnwebpage", "resCommError", "resCptAb120MeterE1", "resCptAb120MeterE2", "resCptAb120MeterV1",
    "resCptAb120MeterV2", "resCptAbThermometer1", "resCptAbThermometer2", "resCptActionHideLog",
    "resCptActionSearch", "resCptActionShowLog", "resCptActionTab1", "resCptActionTab2", "resCptActionUartClose",
    "resCptActionUartOpen", "resCptActionUartQuery", "resCptActionUseTcp", "resCptActionUseUart",
    "resCptButtonLogicSet", "resCptcheckboxCondition", "resCptCloudCurrentvalue", "resCptCloudDevId",
    "resCptCloudDevName", "resCptCloudGroup2", "resCptCloudGroup3", "resCptCloudPointId", "resCptCloudPointName",
    "resCptCloudSlaveName", "resCptcomboSensorE", "resCptcomboSensorV", "resCptcxButtomPSend", "resCptcxButtonClear",
    "resCptcxButtonClearSearch", "resCptcxButtonClose", "resCptcxButtonCloud", "resCptcxButtonEnter",
    "resCptcxButtonModbus", "resCptcxButtonNext", "resCptcxButtonPrevious", "resCptcxButtonReset",
    "resCptcxButtonRestart", "resCptcxButtonRestore", "resCptcxButtonSend", "resCptcxButtonSet",
    "resCptcxButtonStartUp", "resCptcxButtonSure", "resCptcxButtonTime", "resCptcxGroupBoxDevs",
    "resCptcxLabelCloudID", "resCptcxLabelDevAddr", "resCptcxLabelDevId", "resCptcxLabelDevIp",
    "resCptcxLabelDevMac", "resCptcxLabelDevName", "resCptcxLabelDevType", "resCptcxLabelKey", "resCptcxLabelLoIp",
    "resCptcxLabelMCUVerH", "resCptcxLabelMCUVerS", "resCptcxLabelNo", "resCptcxlabelPage", "resCptcxLabelPort",
    "resCptcxLabelRefresh", "resCptcxLabelSearch", "resCptcxLabelSearchcount", "resCptcxLabelTCPSPort",
    "resCptcxListView1", "resCptcxListView2", "resCptcxListView3", "resCptcxMultiCalibrationA1",
    "resCptcxMultiCalibrationA2", "resCptcxMultiCalibrationV1", "resCptcxMultiCalibrationV1offset",
    "resCptcxMultiCalibrationV2", "resCptcxMultiCalibrationV2offset", "resCptcxMultiDevName",
    "resCptcxMultiProtocol", "resCptcxMultiRowDebug", "resCptcxMultiTcpcIP", "resCptcxMultiTcpcPort",
    "resCptcxMultiTcpMonitor", "resCptcxMultiTemperatureCalibrate", "resCptcxMultiTemperatureoffset",
    "resCptcxMuti485B", "resCptcxMuti485Byte", "resCptcxMuti485Mode", "resCptcxMuti485P", "resCptcxMuti485Stop",
    "resCptcxMutiModbusAddr", "resCptcxMutiWorkmode", "resCptcxSepaSetSearchParam", "resCptdxBarComboBaud",
    "resCptdxBarComboByteSize", "resCptdxBarComboFC", "resCptdxBarComboParity", "resCptdxBarComboStopBits",
    "resCptdxBarLargeButtonLang", "resCptdxComboComm", "resCptdxLargeBtnSelect", "resCptFormCloud",
    "resCptFrmSelect", "resCptFwcxButtonFwUp", "resCptFwcxLabelComNo", "resCptFwcxLabelFirmPath", "resCptFwForm",
    "resCptFwUpTitle", "resCptGridCalibration", "resCptGridMore", "resCptGroupboxCondition", "resCptLabEdtPassWord",
    "resCptLabEdtUserName", "resCptlabelCondition", "resCptlabelInput", "resCptlabelNo", "resCptLabelSelect",
    "resCptLabelTransducer", "resCptLvDevIP", "resCptLvDevMAC", "resCptLvDevName", "resCptLvDevVer",
    "resCptMultiAPNAddr", "resCptMultiAPNcode", "resCptMultiAPNuser", "resCptMultiIdentity",
    "resCptMultiIdentityIMEI", "resCptMultiRegistersend", "resCptMultiRegisterUser", "resCptMultiRelayMode",
    "resCptOutput", "resCptOutputaction", "resCptReserved", "resCptSetUartParam", "resCptThreshold", "resFailure",
    "resFrameConditionItems0", "resFrameConditionItems1", "resFrameConditionItems2", "resFrameConditionItems3",
    "resFrameConditionItems4", "resFrameInptButton1", "resFrameInptButton2", "resFrameInptButton3",
    "resFrameInptButton4", "resFrameInptButton5", "resFrameInptButton6", "resFrameInptButton7",
    "resFrameInptButton8", "resFrameInputItems0", "resFrameInputItems1", "resFrameInputItems2",
    "resFrameInputItems3", "resFrameInputItems4", "resFrameOutputaction1", "resFrameOutputaction2",
    "resFrameOutputaction3", "resParamArea", "resPlsWait", "resPointButton", "resPortIsOccupied", "resRepower",
    "resRstartReload", "resSelect", "resStart", "resSuccess", "restimerHint", "resUpStep",
};
}  // namespace

// The order of the slots does not matter, because cleanup runs after each one and after each data
// row. The class holds no state of its own; all of it sits in the registry.
class TstResourceStrings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void namesInRegistrationOrder();
    void builtinTexts_data();
    void builtinTexts();
    void activeLanguageText();
    void resetAllRestoresBuiltins();
    void changeNotices();
};

// Texts and locale are set by separate calls, so both are put back here. Without this,
// builtinTexts would fail after a test that leaves translations or locale 2052 behind.
void TstResourceStrings::cleanup() {
    TResourceStrings::instance().resetAll();
    TResourceStrings::instance().setActiveLocale(0);
}

// Ties the registry to kNames by position, so a name that is moved, removed or inserted among the
// first 167 fails here. A new text belongs after them, needs a name starting with "res" and must
// have English text without Chinese characters or full-width punctuation.
void TstResourceStrings::namesInRegistrationOrder() {
    const TResourceStrings &reg = TResourceStrings::instance();
    // The designed names first, in their order; the texts we added follow them.
    QCOMPARE(kNames.size(), 167);
    // Only the leading part is compared, which lets the registry grow at its end without a change
    // to kNames.
    QCOMPARE(reg.names().mid(0, kNames.size()), kNames);
    // Walks the names behind the first 167; when there are none, the loop has nothing to check.
    for (const QString &name : reg.names().mid(kNames.size())) {
        QVERIFY2(name.startsWith(QLatin1String("res")), qPrintable(name));
        const QString english = reg.builtin(name);
        QVERIFY2(!english.isEmpty(), qPrintable(name));
        // Built-in texts are what the English interface shows: no Chinese in them.
        for (QChar c : english)
            QVERIFY2(c.script() != QChar::Script_Han && !(c.unicode() >= 0x3000 && c.unicode() <= 0x303F) &&
                         !(c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF),
                     qPrintable(name));
    }
    // A set drops duplicates, so equal sizes mean that no name was registered twice, neither among
    // the listed names nor between them and the added ones.
    QCOMPARE(QSet<QString>(reg.names().cbegin(), reg.names().cend()).size(), reg.names().size());
    QCOMPARE(TResourceStrings::groupName(), QStringLiteral("Custom Resource Strings"));
    // contains is asked for each name as well, because it answers by name while the comparison
    // above only looked at the list.
    for (const QString &name : kNames) {
        QVERIFY(reg.contains(name));
        // Only the label after the page box has no English text.
        if (name != QLatin1String("resCptcxlabelPage")) QVERIFY2(!reg.builtin(name).isEmpty(), qPrintable(name));
    }
    QVERIFY(!reg.contains(QStringLiteral("resCptcxCateWAN")));  // in the language table, never registered
}

// The texts are compared exactly, so trailing blanks, odd spellings and letter case are part of
// what is expected. QTest reads these plain literals as UTF-8 when it fills a QString column,
// which is why the ℃ in the last row arrives intact.
void TstResourceStrings::builtinTexts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("english");
    QTest::newRow("restart keeps its blank") << "resCptcxButtonRestart" << "Restart ";
    // This text and the next one stand crosswise to their names: the show-log name carries "Hide
    // Log" and the hide-log name "Show Log". Code that picks a name must go by the text it yields.
    QTest::newRow("show-log action") << "resCptActionShowLog" << "Hide Log";
    QTest::newRow("hide-log action") << "resCptActionHideLog" << "Show Log";
    QTest::newRow("cloud button") << "resCptcxButtonCloud" << "ZEQ Cloud";
    QTest::newRow("cloud form") << "resCptFormCloud" << "ZEQ Cloud";
    QTest::newRow("identity") << "resCptMultiIdentity"
                              << "Identity packet(1.ZEQ Cloud 2.MAC 3.self-defining 4.close)";
    QTest::newRow("identity IMEI") << "resCptMultiIdentityIMEI"
                                   << "Identity packet(1.ZEQ Cloud 2.IMEI 3.self-defining 4.close)";
    QTest::newRow("tab 1") << "resCptActionTab1" << "Switch To IO Control";
    QTest::newRow("current meter spelling") << "resCptAb120MeterE2" << "electrcity(mA)";
    QTest::newRow("page label") << "resCptcxLabelNo" << "Page";
    // The one listed name that may have an empty text. resStr gives an empty string for an
    // unregistered name too, so only contains can tell the two cases apart.
    QTest::newRow("page suffix is empty") << "resCptcxlabelPage" << "";
    QTest::newRow("identity send mode")
        << "resCptMultiRegistersend"
        << "Send mode of identity packet(1.Connected for the first time 2.Send data every time 3.Both send)";
    QTest::newRow("condition 0") << "resFrameConditionItems0" << "Forward direction output follow";
    QTest::newRow("condition 4") << "resFrameConditionItems4" << "Button Control";
    QTest::newRow("input 0") << "resFrameInputItems0" << "temperature";
    QTest::newRow("action 3") << "resFrameOutputaction3" << "Reversal";
    QTest::newRow("logic set") << "resCptButtonLogicSet" << "Set";
    QTest::newRow("port in use") << "resPortIsOccupied" << "Port Is Occupied";
    QTest::newRow("previous keeps its blank") << "resCptcxButtonPrevious" << "Previous ";
    QTest::newRow("sign-in button") << "resCptcxButtonEnter" << "register";
    QTest::newRow("upgrade wait") << "resPlsWait" << "Please wait patiently...";
    QTest::newRow("upgrade step 2") << "resPointButton" << "2.Push [Start Update] button";
    QTest::newRow("selection title") << "resCptFrmSelect" << "Select Production Type";
    QTest::newRow("more category keeps its blank") << "resCptGridMore" << "More ";
    QTest::newRow("threshold header") << "resCptThreshold" << "Threshold(V/mA/℃)";
}

// With no translation set, the three ways to read a text must agree: builtin, lookup, and the free
// function resStr.
void TstResourceStrings::builtinTexts() {
    QFETCH(QString, name);
    QFETCH(QString, english);
    // Guards the starting state: a locale left over from another test shows up here and not as a
    // puzzling text mismatch.
    QCOMPARE(TResourceStrings::instance().activeLocale(), 0);
    QCOMPARE(TResourceStrings::instance().builtin(name), english);
    QCOMPARE(TResourceStrings::instance().lookup(name), english);
    QCOMPARE(resStr(name), english);
}

// Lays two translations over the built-in texts and checks what changes and what stays. Setting
// the locale does not itself translate the third name: resCptActionHideLog got no setText, so it
// still reads "Show Log" under 2052.
void TstResourceStrings::activeLanguageText() {
    TResourceStrings &reg = TResourceStrings::instance();
    reg.setActiveLocale(2052);
    reg.setText(QStringLiteral("resCptActionShowLog"), QStringLiteral("隐藏Log"));
    reg.setText(QStringLiteral("resCptcxButtonRestart"), QStringLiteral("重启"));
    QCOMPARE(reg.activeLocale(), 2052);
    QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏Log"));
    QCOMPARE(resStr(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("重启"));
    // A name the language does not translate keeps its English text.
    QCOMPARE(resStr(QStringLiteral("resCptActionHideLog")), QStringLiteral("Show Log"));
    // The built-in text is not touched by a translation.
    QCOMPARE(reg.builtin(QStringLiteral("resCptActionShowLog")), QStringLiteral("Hide Log"));
    // A language may carry names nobody registered: they stay unknown.
    const qsizetype registered = reg.names().size();
    // setText never adds a name. For one that is not registered the text is dropped, so a later
    // read gives an empty string, neither the text just passed nor the name itself.
    reg.setText(QStringLiteral("resCptcxCateWAN"), QStringLiteral("WAN参数"));
    QVERIFY(!reg.contains(QStringLiteral("resCptcxCateWAN")));
    QVERIFY(resStr(QStringLiteral("resCptcxCateWAN")).isEmpty());
    QVERIFY(!reg.names().contains(QStringLiteral("resCptcxCateWAN")));
    // The count taken before the call shows that the list did not grow under some other name
    // either.
    QCOMPARE(reg.names().size(), registered);
}

// Overwrites every registered text, so that a name left out by resetAll would show up as Chinese
// in the last loop.
void TstResourceStrings::resetAllRestoresBuiltins() {
    TResourceStrings &reg = TResourceStrings::instance();
    reg.setActiveLocale(2052);
    // Setting the text of a registered name leaves the list of names as it is, so the loop runs
    // over the same names as the one after the reset.
    for (const QString &name : reg.names()) reg.setText(name, QStringLiteral("中文"));
    // Makes sure the overwriting took effect; otherwise the comparison after the reset would pass
    // without proving anything.
    QCOMPARE(resStr(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("中文"));
    reg.resetAll();
    // Comparing with builtin also covers resCptcxlabelPage, whose text must go from "中文" back to
    // empty.
    for (const QString &name : reg.names()) QCOMPARE(reg.lookup(name), reg.builtin(name));
}

// changed must fire once for each real change and stay silent otherwise. The running count goes 1
// for the new text, 1 for the same text again, 1 for an unknown name, 2 for the new locale, 2 for
// the same locale again, and 3 for the reset.
void TstResourceStrings::changeNotices() {
    TResourceStrings &reg = TResourceStrings::instance();
    // The spy counts only from here on, so signals from an earlier cleanup are not included.
    QSignalSpy changed(&reg, &TResourceStrings::changed);
    reg.setText(QStringLiteral("resCptActionShowLog"), QStringLiteral("隐藏Log"));
    QCOMPARE(changed.count(), 1);
    reg.setText(QStringLiteral("resCptActionShowLog"), QStringLiteral("隐藏Log"));  // no change
    QCOMPARE(changed.count(), 1);
    // A dropped text changes nothing that could be read, so listeners are not told.
    reg.setText(QStringLiteral("resUnknownName"), QStringLiteral("x"));
    QCOMPARE(changed.count(), 1);
    reg.setActiveLocale(2052);
    QCOMPARE(changed.count(), 2);
    reg.setActiveLocale(2052);
    QCOMPARE(changed.count(), 2);
    // The reset gives a single notice for the whole registry, not one for each name, so a listener
    // has to read all its texts again.
    reg.resetAll();
    QCOMPARE(changed.count(), 3);
    QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("Hide Log"));
}

QTEST_GUILESS_MAIN(TstResourceStrings)
#include "tst_resource_strings.moc"
