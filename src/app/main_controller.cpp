/*
 * Owns the main window's models, links and settings and carries out its commands. The life cycle
 * runs through FormCreate(), FormShow(), FormClose() and FormDestroy(), with flags that let
 * creation, a successful show and destruction happen once. FRoad is built over both the serial and
 * the network link and holds the request queue, which is cleared when the serial port is closed or
 * serial mode is chosen. Settings read at creation are handed back at destruction, and the
 * instance count decides whether this run saves the language file.
 */
#include "app/main_controller.h"

#include <QDir>

#include "app/app_paths.h"
#include "app/found_devices_model.h"
#include "app/ini_settings.h"
#include "app/instance_count.h"
#include "app/main_captions.h"
#include "app/network_mode.h"
#include "app/serial_fields.h"
#include "app/settings_save_report.h"
#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "control/control_writer.h"
#include "control/device_address_field.h"
#include "control/io_panel_state.h"
#include "control/logic_panel_model.h"
#include "control/manual_console.h"
#include "control/number_text.h"
#include "discovery/udp_trx.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"
#include "registers/search_results.h"

namespace {
// These group and key names are shared by restoreProperties() and storeProperties(); after a
// change, values saved under the old name are no longer found and the defaults apply.
const QString kWidth = QStringLiteral("Width");
const QString kInterval = QStringLiteral("Interval");
const QString kLogGroup = QStringLiteral("cxGroupBoxLog");
const QString kTimerSend = QStringLiteral("TimerSend");
const QString kRefresh = QStringLiteral("tmrRefresh");

// A remembered log width outside this range comes from an edited file; it
// would leave no room for the pages or no room for the log.
constexpr int kMinLogWidth = 150;
constexpr int kMaxLogWidth = 700;
}  // namespace

// Members are built in the order the class declares them, whatever the order of this list. FRoad
// takes references to the links, the map and the grid, and FWriter and FNetwork take references to
// FRoad and others, so the objects referred to must be declared first.
TMainController::TMainController(QObject *parent)
    : QObject(parent),
      FLogModel(std::make_unique<TLogModel>()),
      FState(std::make_unique<TMainWindowState>()),
      FSerial(std::make_unique<TSerialFields>()),
      FStore(std::make_unique<TPropertyStore>()),
      FLocalizer(std::make_unique<TLocalizer>(&iniSys())),
      MyComm(std::make_unique<TCommCtrl>()),
      FTcp(std::make_unique<TTcpLink>()),
      FUdpSvr(std::make_unique<TUdpTrx>()),
      FGrid(std::make_unique<TParamGridModel>()),
      FMap(std::make_unique<TRegisterMap>()),
      FRoad(std::make_unique<TDeviceRoad>(*MyComm, *FTcp, *FMap, *FGrid)),
      FIoPanel(std::make_unique<TIoPanelState>()),
      FLogic(std::make_unique<TLogicPanelModel>()),
      FConsole(std::make_unique<TManualConsole>()),
      FWriter(std::make_unique<TControlWriter>(*FRoad, *FGrid, *FIoPanel, *FLogic, *FConsole)),
      FDevAddr(std::make_unique<TDevAddrField>(processState())),
      FFound(std::make_unique<TFoundDevicesModel>()),
      FNetwork(std::make_unique<TNetworkMode>(*FRoad, *MyComm, *FTcp, *FUdpSvr, *FFound, *FState, *FIoPanel,
                                              FWriter->commandStrip())) {
    // The window listens to language changes from its construction on.
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, &TMainController::TranslationChanged);

    // The network link finds the picked device in the found-devices table.
    FTcp->setFraming(iniOpt().NetFraming());
    // Both functions read the state when they are called, so a device found or picked later is
    // seen.
    FTcp->setLookupText([this] { return FState->udpLookupText(); });
    FTcp->setDeviceLookup([this](const QString &ip) { return FFound->devIdOfIp(ip); });

    TDeviceRoad &road = *FRoad;
    connect(&road, &TDeviceRoad::progressVisibleChanged, FState.get(), &TMainWindowState::setProgressVisible);
    connect(&road, &TDeviceRoad::progressChanged, FState.get(), &TMainWindowState::setProgress);
    connect(&road.decoder(), &TResponseDecoder::tcpServerPortShown, FNetwork.get(),
            [this] { FNetwork->showTcpServerPort(); });
    connect(&road, &TDeviceRoad::deviceCountTextChanged, FState.get(), &TMainWindowState::setCountText);
    connect(&road, &TDeviceRoad::addressListShown, this, [this] {
        FDevAddr->showLookup();
        FState->setUartLookupText(QString());
    });
    connect(FDevAddr.get(), &TDevAddrField::counterTextChanged, FState.get(), &TMainWindowState::setCountText);
    connect(FDevAddr.get(), &TDevAddrField::searchResultsCleared, this, [this] { serialResults().clear(); });
    connect(FDevAddr.get(), &TDevAddrField::warning, this, [this](const QString &text) {
        if (TRichEditCtrl *log = MyComm->LogCtrl()) log->AddWarn(text);
    });
    // "清空" empties the log view together with the send box.
    connect(FConsole.get(), &TManualConsole::clearRequested, FLogModel.get(), &TLogModel::clear);
    // Only the baud rate is passed on at once; ActionUartOpen() reads the fields when it opens the
    // port.
    connect(FSerial.get(), &TSerialFields::textChanged, this, [this](TSerialFields::TField field, const QString &text) {
        if (field == TSerialFields::Baud) FRoad->setBaudText(text);
    });
    // A port that vanished under the link is closed: the button offers opening again.
    connect(MyComm.get(), &TCommCtrl::openStatusChanged, this, [this](bool open) {
        if (!open) FState->setPortAction(TMainWindowState::TPortAction::UartOpen);
    });
    // The connection above reports later changes only, so the text already in the field is handed
    // over here.
    FRoad->setBaudText(FSerial->text(TSerialFields::Baud));
}

TMainController::~TMainController() {
    // Returns at once if it already ran or the window was never created; the queue is cleared
    // below in either case.
    FormDestroy();
    // Requests refer to grid rows: the queue goes before the grid.
    if (FRoad) FRoad->clearQueue();
}

TSearchResultsModel &TMainController::serialResults() const { return FRoad->searchResults(); }

QString TMainController::cloudUnavailableText() { return resStr(QStringLiteral("resCloudUnavailable")); }

void TMainController::restoreProperties() {
    FStore->restore();
    const int width = FStore->intValue(kLogGroup, kWidth, TMainWindowState::DesignedLogWidth);
    // Both limits are allowed: 150 and 700 are kept, while 149 and 701 fall back to the designed
    // width, not to the nearest limit.
    FState->setLogPanelWidth(width >= kMinLogWidth && width <= kMaxLogWidth ? width
                                                                             : TMainWindowState::DesignedLogWidth);
    const int send = FStore->intValue(kTimerSend, kInterval, TDeviceRoad::FirstSendIntervalMs);
    FRoad->setSendInterval(send > 0 ? send : TDeviceRoad::FirstSendIntervalMs);
    const int refresh = FStore->intValue(kRefresh, kInterval, TDeviceRoad::RefreshIntervalMs);
    FRoad->setRefreshInterval(refresh > 0 ? refresh : TDeviceRoad::RefreshIntervalMs);
}

// Only hands the values to FStore; FormDestroy() calls its store() afterwards. The intervals come
// from the live timers, so FRoad must still exist.
void TMainController::storeProperties() {
    FSerial->store(*FStore);
    FStore->setValue(kLogGroup, kWidth, FState->logPanelWidth());
    FStore->setValue(kTimerSend, kInterval, FRoad->sendTimer().interval());
    FStore->setValue(kRefresh, kInterval, FRoad->refreshTimer().interval());
}

void TMainController::FormCreate() {
    if (FCreated) return;
    // Set before the work, so a nested call returns at once. FormDestroy() relies on it too and
    // does nothing for a window never created.
    FCreated = true;
    // The property store brings its values back before the window's own start-up.
    restoreProperties();

    TProcessState &ps = processState();
    ps.setSerialMode(true);
    ps.setLinkMode(TProcessState::LinkModbus);
    FState->setUseUartEnabled(true);
    FState->showSerialMode(true);

    // `make run` names the simulator's terminal when no port was ever chosen.
    FSerial->restore(*FStore, qEnvironmentVariable("ZEQIO_DEFAULT_PORT"));

    MyComm->CreatLogCtrl(FLogModel.get());
    FUdpSvr->RegisterOnNewDev(this, [this](TDevice *dev) { FNetwork->DoNewDev(dev); });
    FUdpSvr->CreatLogCtrl(FLogModel.get());

    FLogCtrl = std::make_unique<TRichEditCtrl>(FLogModel.get(), QString());
    FLogCtrl->HeadFilter = headSet({htLineType, htWhois, htTime});
    FLogCtrl->MsgFontSize = 12;
    FLogCtrl->DataHexAscType = haHex;
    FTcp->setLogCtrl(FLogCtrl.get());
    FRoad->setMainLogCtrl(FLogCtrl.get());

    FFound->clear();
    serialResults().clear();

    // The list must be in memory before a locale is searched in it. The selection makes the
    // registry emit changed(), which runs TranslationChanged() and fills the captions for the
    // first time, and the shared-folder text below then comes in the chosen language.
    FLocalizer->buildMenu();
    FLocalizer->selectByLocale(iniSys().SystemLocale());

    // A counter function, when set, replaces the folder lock. The lock is a member so that it
    // outlives this call.
    if (FInstanceCounter) {
        FInstanceCount = FInstanceCounter();
    } else {
        m_folderLock = std::make_unique<TSettingsFolderLock>(TAppPaths::configDir());
        FInstanceCount = m_folderLock->instanceCount();
    }
    if (FInstanceCount != 1) reportSharedFolder(QStringLiteral("resSettingsFolderShared"));
}

void TMainController::reportSharedFolder(const QString &key) {
    const QString text = resStr(key).arg(QDir::toNativeSeparators(TAppPaths::configDir()));
    if (FLogCtrl) FLogCtrl->AddHint(text);
    // Also where a terminal sees it: at close the window is going away.
    qInfo("ZeqIO: %s", qPrintable(text));
}

bool TMainController::FormShow(const std::function<int()> &askProductKind) {
    if (FShown) return true;
    FNetwork->showTcpServerPort();

    TProcessState &ps = processState();
    int kind = ps.productKind();
    if (kind == TProcessState::KindNone || kind == 2) {
        // Without a function the answer is 0, which lies outside 11..14 and returns false. FShown
        // is still false then, so the window can be shown by a later call.
        const int result = askProductKind ? askProductKind() : 0;
        if (result < TProcessState::KindTR8LW || result > TProcessState::KindTR4LC) return false;
        ps.setProductKind(result);
        kind = result;
    }
    FShown = true;

    FState->setCaption(mainWindowCaption(kind, QStringLiteral(ZEQIO_VERSION)));
    // A kind outside 11..14 can only come from an edited settings file: it
    // gets no product layout, and the map binds only what every kind has.
    if (kind >= TProcessState::KindTR8LW && kind <= TProcessState::KindTR4LC)
        FIoPanel->applyLayout(kind, ps.IsEletric1, ps.IsEletric2, ps.IsVoltage1, ps.IsVoltage2);
    FMap->build(kind, TAnalogOptions::fromProcessState(), *FGrid);

    FState->setPage(TMainWindowState::TPage::IoControl);
    // Either action writes the setting back, so a stored value other than 1 becomes 0.
    if (iniSys().SystemLogShow() == 1) ActionShowLog();
    else ActionHideLog();
    FDevAddr->cxTextEditUartPropertiesChange(QString::number(ps.currentDevId()));
    FLogic->build(kind);
    return true;
}

void TMainController::FormClose() {
    const bool only = FInstanceCount == 1;
    if (only) {
        QString error;
        // A failed save does not stop the closing: it is added to the report and logged.
        if (!FLocalizer->saveFile(&error)) {
            const QString line = TSettingsSaveReport::instance().add(FLocalizer->fileName(), error);
            if (FLogCtrl) FLogCtrl->AddWarn(line);
        }
    } else {
        reportSharedFolder(QStringLiteral("resSettingsSaveSkipped"));
    }
    // Must be set before FormDestroy() calls store(): with a count of 2 the store is made inactive
    // first.
    FStore->setActive(only);
}

void TMainController::FormDestroy() {
    if (FDestroyed || !FCreated) return;
    FDestroyed = true;
    // The road is shut down before the port is closed, so the link does not go away beneath it.
    FRoad->shutDown();
    if (MyComm->OpenStatus()) MyComm->Close();
    storeProperties();
    QString error;
    if (!FStore->store(&error)) {
        const QString line = TSettingsSaveReport::instance().add(FStore->fileName(), error);
        if (FLogCtrl) FLogCtrl->AddWarn(line);
    }
}

// The flag is held in two places, and clearing only one would leave the road and the panel
// disagreeing.
void TMainController::stopAutoRefresh() {
    FRoad->setAutoRefresh(false);
    FIoPanel->setAutoRefresh(false);
}

// Switches the window to serial mode but opens no port; ActionUartOpen() does that. The queue is
// cleared and the automatic refresh stopped, so requests meant for the network link do not carry
// over to the serial one.
void TMainController::ActionUseUart() {
    TProcessState &ps = processState();
    ps.setSerialMode(true);
    FState->showSerialMode(true);
    FDevAddr->showLookup();
    FState->setUartLookupText(QString::number(ps.currentDevId()));
    FState->setCountText(QString::number(serialResults().rowCount()));
    FRoad->clearQueue();
    stopAutoRefresh();
    if (FTcp->state() != TTcpLink::TState::Closed) FTcp->Close();
}

bool TMainController::ActionUartOpen() {
    const TrOpenCom p = FSerial->openParams();
    if (!MyComm->Open(FSerial->text(TSerialFields::CommName), p.BaudRate, p.Parity, p.ByteSize, p.StopBits))
        return false;
    FState->setPortAction(TMainWindowState::TPortAction::UartClose);
    TProcessState &ps = processState();
    // A device already picked is kept. Only with id 0 is the number in the lookup text taken: "5"
    // makes device 5 current, while text that is no whole number leaves the id at 0.
    if (!FDevAddr->text().isEmpty() && ps.currentDevId() == 0)
        if (const std::optional<qint64> n = parseWholeNumber(FState->uartLookupText()))
            ps.setCurrentDevId(int(*n));
    return true;
}

void TMainController::ActionUartClose() {
    MyComm->Close();
    FState->setPortAction(TMainWindowState::TPortAction::UartOpen);
    Q_EMIT portDropDownCloseRequested();
    FRoad->clearQueue();
}

// The list is fetched at each drop-down, so a port plugged in meanwhile can appear. FPortLister,
// when set, replaces the system's list.
void TMainController::dxBarComboCommNameDropDown() {
    FSerial->refreshPorts(FPortLister ? FPortLister() : TCommCtrl::portNames());
}

void TMainController::actionTab1() { FState->setPage(TMainWindowState::TPage::IoControl); }

void TMainController::actionTab2() { FState->setPage(TMainWindowState::TPage::Params); }

void TMainController::ActionShowLog() {
    // Noted so that ActionHideLog() adds back the same amount even if the panel was resized in
    // between: with a panel of 300, a client width of 1000 goes to 700 and later back to 1000.
    FALogWidth = FState->logPanelWidth();
    FState->setLogShown(false);
    FState->setClientWidth(FState->clientWidth() - FALogWidth);
    iniSys().setSystemLogShow(1);
}

void TMainController::ActionHideLog() {
    FState->setLogShown(true);
    FState->setClientWidth(FState->clientWidth() + FALogWidth);
    iniSys().setSystemLogShow(0);
}

void TMainController::dxBarLargeButton3Click() {
    // KindNone makes the next FormShow() ask for a product. The kind and FRestart are set before
    // the signal, because a directly connected slot runs inside the emit.
    processState().setProductKind(TProcessState::KindNone);
    FRestart = true;
    Q_EMIT closeRequested();
}

// The frame stream is off for as long as the passed function runs. A port closed here is not
// opened again afterwards.
void TMainController::dxBarLargeButtonFwUpClick(const std::function<void()> &showFirmwareWindow) {
    // The upgrade window opens the port on its own link.
    if (MyComm->OpenStatus()) ActionUartClose();
    setStreamSwitch(false);
    // Frames are shown again however the window ends, an exception included.
    const struct StreamBackOn {
        ~StreamBackOn() { setStreamSwitch(true); }
    } streamBackOn;
    if (showFirmwareWindow) showFirmwareWindow();
}

void TMainController::ActionUseCloud() {
    if (!FCloudWindowShower) {
        if (FLogCtrl) FLogCtrl->AddHint(cloudUnavailableText());
        return;
    }
    // No frames reach the logs while the window comes up.
    setStreamSwitch(false);
    FCloudWindowShower();
    setStreamSwitch(true);
}

// Looks the captions up anew for the current product kind whenever the registry emits changed().
// Entries whose row, category or indicator does not exist are passed over.
void TMainController::TranslationChanged() {
    Q_EMIT waitCursor(true);
    for (const TCaptionEntry &e : mainCaptionEntries(processState().productKind())) {
        switch (e.kind) {
        case TCaptionEntry::Control: {
            // The position is noted the first time only, while insert() replaces the text, so
            // later language changes keep the order.
            if (!FCaptions.contains(e.control)) FCaptionOrder.append(e.control);
            FCaptions.insert(e.control, resStr(e.resNames.value(0)));
            break;
        }
        case TCaptionEntry::GridRow:
            if (TParamGridRow *row = FGrid->row(e.control))
                for (int i = 0; i < e.resNames.size(); ++i) row->setCaption(i, resStr(e.resNames[i]));
            break;
        case TCaptionEntry::GridCategory:
            for (TParamGridCategory *cat : FGrid->categories())
                if (cat->objectName() == e.control) cat->setCaption(resStr(e.resNames.value(0)));
            break;
        case TCaptionEntry::Indicator:
            for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) {
                const auto ind = TIoPanelState::TIndicatorId(id);
                if (FIoPanel->indicator(ind).name == e.control)
                    FIoPanel->setIndicatorCaption(ind, resStr(e.resNames.value(0)));
            }
            break;
        case TCaptionEntry::Header: {
            const QString text = resStr(e.resNames.value(0));
            if (e.control == QLatin1String("cxLabel3")) FIoPanel->setDeviceNameText(text);
            else if (e.control == QLatin1String("cxLabel4")) FIoPanel->setSoftwareVersionText(text);
            else if (e.control == QLatin1String("cxLabel5")) FIoPanel->setHardwareVersionText(text);
            break;
        }
        }
    }
    // Emitted after the whole table is done, so a listener does not see a mixture of two
    // languages.
    Q_EMIT captionsChanged();
    Q_EMIT waitCursor(false);
}
