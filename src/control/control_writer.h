#pragma once
#include <QObject>
#include <memory>

#include "control/command_strip.h"
#include "control/console_sender.h"
#include "control/grid_writer.h"
#include "control/io_panel_wiring.h"
#include "control/logic_wiring.h"

class TDeviceRoad;
class TIoPanelState;
class TLogicPanelModel;
class TManualConsole;
class TParamGridModel;

// Everything that connects the operator's actions on the controller side to
// the send queue, and the decoder's findings back to what is shown: grid
// edits, the command strip, the output switches and auto refresh, the logic
// rows and the manual console. The main window holds one; its widgets call
// the handlers below.
class TControlWriter : public QObject {
    Q_OBJECT
public:
    TControlWriter(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &ioPanel, TLogicPanelModel &logic,
                   TManualConsole &console, QObject *parent = nullptr);
    ~TControlWriter() override;

    TGridWriter &gridWriter() const { return *FGrid; }
    TCommandStrip &commandStrip() const { return *FStrip; }
    TIoPanelWiring &ioPanel() const { return *FIo; }
    TLogicWiring &logic() const { return *FLogic; }
    TConsoleSender &consoleSender() const { return *FConsole; }

    TGridWriter::TEditOutcome cxVerticalGridParamsEditValueChanged(TParamGridRow *row, int editor) {
        return FGrid->cxVerticalGridParamsEditValueChanged(row, editor);
    }
    bool cxButtonRestartClick() { return FStrip->cxButtonRestartClick(); }
    bool cxButtonRestoreClick() { return FStrip->cxButtonRestoreClick(); }
    bool cxButtonTimingClick() { return FStrip->cxButtonTimingClick(); }
    DeviceCommands::TWebPageTarget cxBtnWebpageClick() { return FStrip->cxBtnWebpageClick(); }
    TIoPanelState::TPressOutcome AbToggleSwitch1MouseDown(int n) { return FIo->AbToggleSwitch1MouseDown(n); }
    void dxToggleSwitch1Click(bool on) { FIo->dxToggleSwitch1Click(on); }

private:
    std::unique_ptr<TGridWriter> FGrid;
    std::unique_ptr<TCommandStrip> FStrip;
    std::unique_ptr<TIoPanelWiring> FIo;
    std::unique_ptr<TLogicWiring> FLogic;
    std::unique_ptr<TConsoleSender> FConsole;
};
