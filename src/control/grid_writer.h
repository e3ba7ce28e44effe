#pragma once
#include <QObject>

class TDeviceRoad;
class TParamGridModel;
class TParamGridRow;

// Turns the operator's committed grid edits into writes: readiness check,
// encoding by the row's data type, queue and send step.
class TGridWriter : public QObject {
    Q_OBJECT
public:
    // Listens to the grid's cellEdited.
    TGridWriter(TDeviceRoad &road, TParamGridModel &grid, QObject *parent = nullptr);

    enum TEditOutcome {
        EditNotReady,   // the readiness check failed and said why
        EditNoBinding,  // a row without a binding: nothing to write to
        EditRefused,    // the encoder gave up (silently or with a warning)
        EditNoEncoder,  // a type the grid does not write: only the send step ran
        EditQueued,
    };
    // The value of cell `editor` of `row` was committed by the operator.
    TEditOutcome cxVerticalGridParamsEditValueChanged(TParamGridRow *row, int editor);

private:
    TDeviceRoad &FRoad;
};
