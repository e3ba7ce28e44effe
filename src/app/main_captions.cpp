/*
 * Supplies the text data of the main window: a table that ties controls to resource names, and the
 * parts of the window title. The table holds names only; TMainController::TranslationChanged()
 * walks it on a language change, looks the texts up and uses the entry's kind to choose where they
 * go. The title is put together from the product kind and a version text and does not depend on
 * the language.
 */
#include "app/main_captions.h"

#include "base/process_state.h"

#include <QRegularExpression>

// The table is built anew on each call, since one row depends on productKind. The order matters
// for Control entries: the controller notes each name in its caption order when it first meets it.
// A row, category or indicator name that matches no object is passed over there without notice, so
// the spelling must agree with the object names.
QList<TCaptionEntry> mainCaptionEntries(int productKind) {
    using E = TCaptionEntry;
    // A kind that is neither of these, KindNone included, gets the IMEI name, so a table fetched
    // before a product is chosen carries that one.
    const bool macIdentity = productKind == TProcessState::KindTR8LW || productKind == TProcessState::KindTR4LW;
    // Controls may share a resource name: ActionSearch and dxBarButtonUartSearch both take
    // resCptActionSearch, so one translation changes both.
    auto control = [](const char *name, const char *res) { return E{QString::fromLatin1(name), E::Control, {QString::fromLatin1(res)}}; };
    // The position in the list is the cell number: for cxMultiEditorRow485Param, resCptcxMuti485B
    // goes to cell 0 and resCptcxMuti485Stop to cell 3. Reordering the names would move captions
    // to other cells.
    auto row = [](const char *name, QStringList res) { return E{QString::fromLatin1(name), E::GridRow, res}; };
    // The digits of the two names do not correspond, so neither can be derived from the other:
    // Ab120Meter5 takes resCptAb120MeterE1 and AbThermometer4 takes resCptAbThermometer1.
    auto meter = [](const char *name, const char *res) { return E{QString::fromLatin1(name), E::Indicator, {QString::fromLatin1(res)}}; };
    // TranslationChanged() has a branch for cxLabel3, cxLabel4 and cxLabel5; another header entry
    // would need its own branch there, or its text would go nowhere.
    auto header = [](const char *name, const char *res) { return E{QString::fromLatin1(name), E::Header, {QString::fromLatin1(res)}}; };
    auto category = [](const char *name, const char *res) { return E{QString::fromLatin1(name), E::GridCategory, {QString::fromLatin1(res)}}; };
    return {
        control("dxBarLargeButton3", "resCptdxLargeBtnSelect"),
        control("ActionUseTcp", "resCptActionUseTcp"),
        control("ActionUseUart", "resCptActionUseUart"),
        control("ActionSearch", "resCptActionSearch"),
        control("ActionUartOpen", "resCptActionUartOpen"),
        control("ActionUartClose", "resCptActionUartClose"),
        control("actionTab1", "resCptActionTab1"),
        control("actionTab2", "resCptActionTab2"),
        control("ActionShowLog", "resCptActionShowLog"),
        control("ActionHideLog", "resCptActionHideLog"),
        control("cxLabel2", "resCptcxLabelDevAddr"),
        control("dxBarButtonUartSearch", "resCptActionSearch"),
        control("cxLabelSearchCount", "resCptcxLabelSearchcount"),
        control("dxBarLargeButtonQuery", "resCptActionUartQuery"),
        control("dxBarSeparatorSetUdpParam", "resCptcxSepaSetSearchParam"),
        control("dxBarEditSearchWord", "resCptcxLabelSearch"),
        control("dxBarEditSearchPort", "resCptcxLabelPort"),
        control("dxBarEditTcpSPort", "resCptcxLabelTCPSPort"),
        control("TComboFraming", "resCptTcpFraming"),
        control("dxBarButton1", "resCptcxButtonClearSearch"),
        control("dxBarLargeButtonFwUp", "resCptFwUpTitle"),
        control("dxBarLargeButtonLang", "resCptdxBarLargeButtonLang"),
        control("dxBarLargeButtonCloud", "resCptcxButtonCloud"),
        control("cxGroupBox3", "resCptcxGroupBoxDevs"),
        header("cxLabel3", "resCptcxLabelDevName"),
        header("cxLabel4", "resCptcxLabelMCUVerS"),
        header("cxLabel5", "resCptcxLabelMCUVerH"),
        control("cxLabel1", "resCptcxLabelDevId"),
        control("cxLabel6", "resCptcxLabelRefresh"),
        control("dxToggleSwitch1", "resCptcxLabelRefresh"),
        control("cxGroupBox5", "resParamArea"),
        row("cxMultiEditorRowtcpcIP", {QStringLiteral("resCptcxMultiTcpcIP")}),
        row("cxMultiEditorRowprotocolChoice", {QStringLiteral("resCptcxMultiProtocol")}),
        row("cxMultiEditorRowtcpMonitor", {QStringLiteral("resCptcxMultiTcpMonitor")}),
        row("cxMultiEditorRowtcpcPort", {QStringLiteral("resCptcxMultiTcpcPort")}),
        row("cxMultiEditorRowAPNaddr", {QStringLiteral("resCptMultiAPNAddr")}),
        row("cxMultiEditorRowAPNuser", {QStringLiteral("resCptMultiAPNuser")}),
        row("cxMultiEditorRowAPNcode", {QStringLiteral("resCptMultiAPNcode")}),
        row("cxMultiEditorRowDevname", {QStringLiteral("resCptcxMultiDevName")}),
        row("cxMultiEditorRow485Param", {QStringLiteral("resCptcxMuti485B"), QStringLiteral("resCptcxMuti485P"),
                                         QStringLiteral("resCptcxMuti485Byte"), QStringLiteral("resCptcxMuti485Stop")}),
        row("cxMultiEditorRow485mode", {QStringLiteral("resCptcxMuti485Mode")}),
        row("cxMultiEditorRowworkmodem", {QStringLiteral("resCptcxMutiWorkmode")}),
        row("cxMultiEditorRowOutStick", {QStringLiteral("resCptMultiRelayMode")}),
        row("cxMultiEditorRowmodbusaddr", {QStringLiteral("resCptcxMutiModbusAddr")}),
        row("cxMultiEditorRowDebug", {QStringLiteral("resCptcxMultiRowDebug")}),
        row("cxMultiEditorRowCloudRegister",
            {macIdentity ? QStringLiteral("resCptMultiIdentity") : QStringLiteral("resCptMultiIdentityIMEI")}),
        row("cxMultiEditorRowRegisterSend", {QStringLiteral("resCptMultiRegistersend")}),
        row("cxMultiEditorRowRegisterUser", {QStringLiteral("resCptMultiRegisterUser")}),
        category("cxVerticalGridPCatRowCalibration", "resCptGridCalibration"),
        row("cxMultiEditorRowtemperatureCalibration",
            {QStringLiteral("resCptcxMultiTemperatureCalibrate"), QStringLiteral("resCptcxMultiTemperatureoffset")}),
        row("cxMultiEditorRowCalibrationV1",
            {QStringLiteral("resCptcxMultiCalibrationV1"), QStringLiteral("resCptcxMultiCalibrationV1offset")}),
        row("cxMultiEditorRowCalibrationV2",
            {QStringLiteral("resCptcxMultiCalibrationV2"), QStringLiteral("resCptcxMultiCalibrationV2offset")}),
        // The current rows have no offset names of their own; they share the voltage rows' "Offset".
        row("cxMultiEditorRowCalibrationA1",
            {QStringLiteral("resCptcxMultiCalibrationA1"), QStringLiteral("resCptcxMultiCalibrationV1offset")}),
        row("cxMultiEditorRowCalibrationA2",
            {QStringLiteral("resCptcxMultiCalibrationA2"), QStringLiteral("resCptcxMultiCalibrationV2offset")}),
        control("cxButtonRestart", "resCptcxButtonRestart"),
        control("cxButtonRestore", "resCptcxButtonRestore"),
        control("cxButtonTiming", "resCptcxButtonTime"),
        control("cxButtonSendHex", "resCptcxButtonSend"),
        control("cxButtonSendAddCRC", "resCptcxButtomPSend"),
        control("cxButton5", "resCptcxButtonClear"),
        control("cxBtnWebpage", "resBtnwebpage"),
        control("dxBarSeparatorSetUartParam", "resCptSetUartParam"),
        control("dxBarComboCommName", "resCptdxComboComm"),
        control("dxBarComboBaud", "resCptdxBarComboBaud"),
        control("dxBarComboParity", "resCptdxBarComboParity"),
        control("dxBarComboByteSize", "resCptdxBarComboByteSize"),
        control("dxBarComboStopBits", "resCptdxBarComboStopBits"),
        control("dxBarComboFC", "resCptdxBarComboFC"),
        meter("Ab120Meter5", "resCptAb120MeterE1"),
        meter("Ab120Meter8", "resCptAb120MeterE2"),
        meter("Ab120Meter1", "resCptAb120MeterV1"),
        meter("Ab120Meter4", "resCptAb120MeterV2"),
        meter("AbThermometer4", "resCptAbThermometer1"),
        meter("AbThermometer3", "resCptAbThermometer2"),
        control("cxGroupBoxCondition", "resCptGroupboxCondition"),
        control("cxLabelNo", "resCptlabelNo"),
        control("cxLabelCondition", "resCptlabelCondition"),
        control("cxLabelInput", "resCptlabelInput"),
        control("cxLabelOutput", "resCptOutput"),
        control("cxLabelOutputAction", "resCptOutputaction"),
        control("cxLabelThreshold", "resCptThreshold"),
        control("cxLabelReserved", "resCptReserved"),
        control("cxCheckBoxCondition", "resCptcheckboxCondition"),
        category("cxVerticalGridPCatRowMore", "resCptGridMore"),
    };
}

// The model name cannot be made from the constant's name: KindTR4LW gives "TR4T-LW", with an extra
// T.
QString captionModelName(int productKind) {
    switch (productKind) {
    case TProcessState::KindTR8LW: return QStringLiteral("TR8-LW");
    case TProcessState::KindTR8LC: return QStringLiteral("TR8-LC");
    case TProcessState::KindTR4LW: return QStringLiteral("TR4T-LW");
    case TProcessState::KindTR4LC: return QStringLiteral("TR4T-LC");
    default: return QString();
    }
}

QString fileVersionText(const QString &version) {
    static const QRegularExpression re(QStringLiteral(R"(^(\d+)\.(\d+)\.(\d+))"));
    const QRegularExpressionMatch m = re.match(version);
    if (!m.hasMatch()) return QString();
    // Going through toInt() drops leading zeros, so "01.02.003" becomes "1.2.3". A number too
    // large for an int comes back as 0, so "1.1.99999999999" gives "1.1.0".
    return QStringLiteral("%1.%2.%3").arg(m.captured(1).toInt()).arg(m.captured(2).toInt()).arg(m.captured(3).toInt());
}

QString mainWindowCaption(int productKind, const QString &version) {
    // This form of arg() fills all places in one pass, so a percent sign in an inserted text is
    // not taken for a place. Kind 12 with "1.1.7" puts "TR8-LC" in %2 and "1.1.7" in %3; a version
    // text that does not match leaves a bare V at the end.
    return QStringLiteral("%1-%2 V%3")
        .arg(QStringLiteral("ZEQ"), captionModelName(productKind), fileVersionText(version));
}
