#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "control/profile_file.h"
#include "control/write_encoder.h"

class TDataBind;
class TParamGridModel;
class TParamGridRow;

// Rows a profile writes only when the operator ticks them by hand: those that
// identify the controller or how it is reached (see ProfileRowRules).
bool isGuardedProfileRow(const QString &rowName);

// A profile of what the grid shows after a read: every row of the product
// kind whose cells were all filled. Password rows only when `includeSecrets`.
TParamProfile profileFromGrid(const TParamGridModel &grid, int productKind, const TAnalogOptions &analog,
                              const QString &softwareVersion, const QString &hardwareVersion, bool includeSecrets);

// The version part of a version label ("MCU Software Version:V1.2.3" ->
// "V1.2.3"); empty while nothing was read.
QString versionOfLabel(const QString &labelText);

// Encodes a whole row of a profile into its write request, as a grid edit of
// the row would: every cell must be acceptable, not only the first.
TEncodeResult encodeProfileRow(const TDataBind &binding, quint8 devId, const QStringList &values);

// A profile row's range check, then its encoding: why the row cannot be
// written, or empty with `frame` (when given) set to the request.
QString checkProfileRow(const QString &rowName, const TDataBind &binding, quint8 devId, const QStringList &values,
                        QByteArray *frame = nullptr);

// Why an encoding was refused, for the operator.
QString profileRefusalReason(const TEncodeResult &result);

// One row where the file and the controller's last read differ.
struct TProfileDiffEntry {
    TParamGridRow *row = nullptr;
    QString rowName;
    quint16 address = 0;
    // What the grid shows; an empty list for a row that was never read.
    QStringList controller;
    QStringList file;
    // Rows that identify the controller or how it is reached start unticked.
    bool guarded = false;
    // The range check or the encoder refuses the file's value: start unticked.
    bool refused = false;
    // Why the row starts unticked: the refusal, or why it is guarded.
    QString reason;
    bool ticked = false;
};

struct TProfileDiff {
    // Set when the whole file is refused (another product kind); then
    // `entries` is empty.
    QString refusal;
    QList<TProfileDiffEntry> entries;
    // Rows of the file that are not written, each with its reason.
    QStringList messages;
    // The controller it was made against (TGridOrigin's key and text) and the file.
    QString originKey;
    QString originText;
    QString path;
};

// Compares a profile with what the grid shows for the product kind.
TProfileDiff diffProfile(const TParamProfile &profile, const TParamGridModel &grid, int productKind);

// Reads a profile file and compares it with the grid: the refusal of the
// whole file (unreadable, not a profile, another kind) or the diff with a
// message for each row left out.
TProfileDiff loadProfileDiff(const QString &path, const TParamGridModel &grid, int productKind);

// The grid caption of a row's first cell, or its name when it has none.
QString profileRowCaption(const TParamGridRow *row);
