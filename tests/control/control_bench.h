#pragma once
#include <QStringList>
#include <memory>

#include "base/log_model.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "control/control_writer.h"
#include "control/io_panel_state.h"
#include "control/logic_panel_model.h"
#include "control/manual_console.h"
#include "link/comm_ctrl.h"
#include "link/tcp_link.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"

// The controller side of the main window for one product kind, as the window
// composes it: both links with their consoles, the grid and register map,
// the send queue, the IO panel, the logic rows, the manual console and the
// writer that ties them together.
struct ControlBench {
    TLogModel serialLog;
    TLogModel mainLog;
    TRichEditCtrl mainConsole{&mainLog, QString()};
    TCommCtrl comm;
    TTcpLink tcp;
    TParamGridModel grid;
    TRegisterMap map;
    std::unique_ptr<TDeviceRoad> road;
    TIoPanelState io;
    TLogicPanelModel logic;
    TManualConsole console;
    std::unique_ptr<TControlWriter> writer;

    explicit ControlBench(int kind, bool currentInputs = false) {
        TProcessState &ps = processState();
        ps.reset();
        ps.setProductKind(kind);
        if (currentInputs) {
            ps.IsEletric1 = ps.IsEletric2 = true;
            ps.IsVoltage1 = ps.IsVoltage2 = false;
        }
        map.build(kind, TAnalogOptions::fromProcessState(), grid);
        comm.CreatLogCtrl(&serialLog);
        tcp.setLogCtrl(&mainConsole);
        road = std::make_unique<TDeviceRoad>(comm, tcp, map, grid);
        road->setMainLogCtrl(&mainConsole);
        io.applyLayout(kind, ps.IsEletric1, ps.IsEletric2, ps.IsVoltage1, ps.IsVoltage2);
        logic.build(kind);
        writer = std::make_unique<TControlWriter>(*road, grid, io, logic, console);
    }
    ~ControlBench() {
        // The writer and the road go before the models they listen to.
        writer.reset();
        road.reset();
    }

    bool openSerial(const QString &path) {
        road->setBaudText(QStringLiteral("115200"));
        return comm.Open(path, 115200, TParity::None, TByteSize::_8, TStopBits::_1);
    }

    TParamGridRow *row(const char *name) const { return grid.row(QString::fromLatin1(name)); }

    // The texts of the lines of one kind (a TeLineType) in a log.
    static QStringList lines(const TLogModel &log, int kind) {
        QStringList out;
        for (int i = 0; i < log.lineCount(); ++i)
            if (log.lineStyle(i).kind == kind && !log.continuesEntry(i)) out << log.entryText(i);
        return out;
    }
    QStringList serialWarnings() const { return lines(serialLog, ltWarn); }
    QStringList mainWarnings() const { return lines(mainLog, ltWarn); }
};
