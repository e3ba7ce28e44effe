#include "control/grid_writer.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/console_route.h"
#include "control/profile_diff.h"
#include "control/profile_row_rules.h"
#include "control/write_encoder.h"
#include "registers/data_bind.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

TGridWriter::TGridWriter(TDeviceRoad &road, TParamGridModel &grid, QObject *parent) : QObject(parent), FRoad(road) {
    connect(&grid, &TParamGridModel::cellEdited, this,
            [this](TParamGridRow *row, int editor, const QString &) { cxVerticalGridParamsEditValueChanged(row, editor); });
}

TGridWriter::TEditOutcome TGridWriter::cxVerticalGridParamsEditValueChanged(TParamGridRow *row, int editor) {
    if (!FRoad.CheckSendReady()) return EditNotReady;
    // Every editor of a row leads to the row's one binding.
    const TDataBind *binding = row ? row->binding() : nullptr;
    if (!binding) return EditNoBinding;

    TWriteTarget target;
    // The check may have looked the device up anew, so the address is read after it.
    target.DevId = quint8(processState().currentDevId() & 0xFF);
    target.FunCodeW = binding->FunCodeW;
    target.StartAddr = binding->StartAddr;
    target.Len = binding->Len;
    target.DataType = binding->DataType;
    TCellValues cells;
    for (int e = 0; e < row->editorCount(); ++e) cells.append(row->cellValue(e));

    const TEncodeResult result = encodeGridWrite(target, cells, editor);
    // A value the encoder would take or drop without a word must still be
    // one the row's registers mean: the grid refuses what a profile and the
    // command line refuse, and says why. A text too long for its field keeps
    // being cut at the last whole character, as typed names always were.
    const bool typed = editor >= 0 && editor < cells.size() && cells[editor].has_value();
    if (binding->DataType != TDtaType::Tstring && typed &&
        (result.outcome == TEncodeResult::Ok || result.outcome == TEncodeResult::Silent)) {
        const QStringList texts = row->cellTexts();
        if (const QString reason = ProfileRowRules::rangeRefusal(row->objectName(), *binding, texts);
            !reason.isEmpty()) {
            warnOn(FRoad, TConsoleTarget::Serial,
                   resStr(QStringLiteral("resProfileRefused"))
                       .arg(profileRowCaption(row), texts.join(QStringLiteral(" / ")), reason));
            return EditRefused;
        }
    }
    switch (result.outcome) {
    case TEncodeResult::Ok:
        FRoad.enqueueWrite(row, result.Frame);
        return EditQueued;
    case TEncodeResult::NoEncoder:
        // Nothing to write, but the queue still gets its tick.
        FRoad.TimerSendTimer();
        return EditNoEncoder;
    default:
        // The typed value stays in the cell; only the reason is logged.
        if (!result.warning().isEmpty()) warnOn(FRoad, TConsoleTarget::Serial, result.warning());
        return EditRefused;
    }
}
