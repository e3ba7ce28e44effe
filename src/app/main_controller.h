#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/localizer.h"
#include "app/main_window_state.h"
#include "app/property_store.h"

class TCommCtrl;
class TControlWriter;
class TDevAddrField;
class TDeviceRoad;
class TFoundDevicesModel;
class TIoPanelState;
class TLogModel;
class TLogicPanelModel;
class TManualConsole;
class TNetworkMode;
class TParamGridModel;
class TRegisterMap;
class TRichEditCtrl;
class TSearchResultsModel;
class TSerialFields;
class TSettingsFolderLock;
class TTcpLink;
class TUdpTrx;

// The main window's logic: it owns every long-lived object of the controller
// side (serial link, TCP link, UDP transceiver, consoles, send queue, register
// map, grid, I/O panel, logic rows, device tables) and carries out the
// window-level commands. The window (TFrmMain) shows its state and forwards
// the operator's actions here.
class TMainController : public QObject {
    Q_OBJECT
public:
    explicit TMainController(QObject *parent = nullptr);
    ~TMainController() override;

    // The number of running instances of the tool that share its settings
    // folder; by default judged by the folder's lock file.
    void setInstanceCounter(std::function<int()> counter) { FInstanceCounter = std::move(counter); }
    // Shows the cloud window; without one "ZEQ云" only logs that it is missing.
    void setCloudWindowShower(std::function<void()> shower) { FCloudWindowShower = std::move(shower); }
    // The system's serial ports for the port list; the serial link's list by default.
    void setPortLister(std::function<QStringList()> lister) { FPortLister = std::move(lister); }

    TLogModel &logModel() const { return *FLogModel; }
    // The window's own console; none before FormCreate.
    TRichEditCtrl *logCtrl() const { return FLogCtrl.get(); }
    TCommCtrl &comm() const { return *MyComm; }
    TTcpLink &tcp() const { return *FTcp; }
    TUdpTrx &udpTrx() const { return *FUdpSvr; }
    TParamGridModel &grid() const { return *FGrid; }
    TRegisterMap &registerMap() const { return *FMap; }
    TDeviceRoad &road() const { return *FRoad; }
    TIoPanelState &ioPanel() const { return *FIoPanel; }
    TLogicPanelModel &logic() const { return *FLogic; }
    TManualConsole &console() const { return *FConsole; }
    TControlWriter &writer() const { return *FWriter; }
    TDevAddrField &devAddr() const { return *FDevAddr; }
    // ClientDataSet1 and ClientDataSet2.
    TSearchResultsModel &serialResults() const;
    TFoundDevicesModel &foundDevices() const { return *FFound; }
    TSerialFields &serialFields() const { return *FSerial; }
    TMainWindowState &state() const { return *FState; }
    TNetworkMode &network() const { return *FNetwork; }
    TLocalizer &localizer() const { return *FLocalizer; }
    TPropertyStore &propertyStore() const { return *FStore; }

    int instanceCount() const { return FInstanceCount; }
    int ALogWidth() const { return FALogWidth; }
    bool isShown() const { return FShown; }

    // The caption TranslationChanged gave a window control, in the order set.
    QStringList captionControls() const { return FCaptionOrder; }
    QString caption(const QString &control) const { return FCaptions.value(control); }

    // Restores the remembered values, creates the consoles, selects the
    // language and counts the instances.
    void FormCreate();
    // The first showing: asks for the product kind when none is stored
    // (`askProductKind` returns the dialog's result), then lays the window out
    // for it and builds the tables. False when no product was chosen.
    bool FormShow(const std::function<int()> &askProductKind);
    // The only running instance writes Language.ini and the property store.
    void FormClose();
    void FormDestroy();

    // "通过串口操作"
    void ActionUseUart();
    // "打开串口"; false when the port did not open (the link logged why).
    bool ActionUartOpen();
    // "关闭串口"
    void ActionUartClose();
    // The port list drops down.
    void dxBarComboCommNameDropDown();
    // The page switch button.
    void actionTab1();
    void actionTab2();
    // The log button: "隐藏Log" and "显示Log".
    void ActionShowLog();
    void ActionHideLog();
    // "选择产品类型": the kind becomes 0 and the window closes; the tool is
    // started again once this run has written its settings.
    void dxBarLargeButton3Click();
    bool restartRequested() const { return FRestart; }
    // "固件升级": the main port is closed and no frames are logged while
    // `showFirmwareWindow` shows the upgrade window modally.
    void dxBarLargeButtonFwUpClick(const std::function<void()> &showFirmwareWindow);
    // "ZEQ云"
    void ActionUseCloud();

    // Sets every translatable caption from its resource string.
    void TranslationChanged();

    static QString cloudUnavailableText();

Q_SIGNALS:
    // TranslationChanged set the window controls' captions.
    void captionsChanged();
    void waitCursor(bool on);
    // The window is to close (the product-type command).
    void closeRequested();
    // The port button's drop-down, if open, is to close.
    void portDropDownCloseRequested();

private:
    // Says that another tool shares the settings folder (`key` names the text).
    void reportSharedFolder(const QString &key);
    void restoreProperties();
    void storeProperties();
    void stopAutoRefresh();

    std::function<int()> FInstanceCounter;
    std::unique_ptr<TSettingsFolderLock> m_folderLock;
    std::function<QStringList()> FPortLister;
    std::function<void()> FCloudWindowShower;

    // Declared in the order they are made; destroyed in reverse, so nothing
    // outlives what it refers to.
    std::unique_ptr<TLogModel> FLogModel;
    std::unique_ptr<TMainWindowState> FState;
    std::unique_ptr<TSerialFields> FSerial;
    std::unique_ptr<TPropertyStore> FStore;
    std::unique_ptr<TLocalizer> FLocalizer;
    std::unique_ptr<TCommCtrl> MyComm;
    std::unique_ptr<TTcpLink> FTcp;
    std::unique_ptr<TUdpTrx> FUdpSvr;
    std::unique_ptr<TParamGridModel> FGrid;
    std::unique_ptr<TRegisterMap> FMap;
    std::unique_ptr<TDeviceRoad> FRoad;
    std::unique_ptr<TIoPanelState> FIoPanel;
    std::unique_ptr<TLogicPanelModel> FLogic;
    std::unique_ptr<TManualConsole> FConsole;
    std::unique_ptr<TControlWriter> FWriter;
    std::unique_ptr<TDevAddrField> FDevAddr;
    std::unique_ptr<TFoundDevicesModel> FFound;
    std::unique_ptr<TNetworkMode> FNetwork;
    std::unique_ptr<TRichEditCtrl> FLogCtrl;

    QHash<QString, QString> FCaptions;
    QStringList FCaptionOrder;
    int FALogWidth = 0;
    int FInstanceCount = 1;
    bool FCreated = false;
    bool FShown = false;
    bool FDestroyed = false;
    bool FRestart = false;
};
