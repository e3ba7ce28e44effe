#pragma once
#include <QObject>
#include <QString>

#include "control/profile_diff.h"
#include "control/profile_origin.h"
#include "control/profile_writer.h"

class QDate;
class TDeviceRoad;
class TIoPanelState;
class TParamGridModel;

// The name a profile is offered under: kind, device name and date
// ("TR4-LW_Pump-A_2026-05-17.json"), with what a file name cannot hold
// replaced by "_".
QString defaultProfileName(int productKind, const QString &deviceName, const QDate &date);
// The path a profile is saved to: the typed one, ".json" added when it has
// another ending.
QString profileSavePath(const QString &typed);

// Saving and loading parameter profiles for the main window: what the grid
// shows goes to a file; a file is compared with what the grid shows, and the
// rows the operator ticks are written through the road.
class TProfileSession : public QObject {
    Q_OBJECT
public:
    TProfileSession(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &io, QObject *parent = nullptr);

    struct TSaveResult {
        bool ok = false;
        QString message;  // what the operator is told either way
        int rows = 0;
    };
    // Refused, with nothing written, unless the grid holds a read of the
    // controller now connected that ran to its end. Rows that got no answer
    // are left out and named.
    TSaveResult save(const QString &path, bool includeSecrets) const;

    // The diff of a profile file against the grid; `refusal` set (and no
    // entries) when the file cannot be used at all or the controller now
    // connected was not read.
    TProfileDiff load(const QString &path) const;

    // The ticked rows of a diff, through the road. Refused (false, with
    // `refusal` set) when the controller the diff was made for is no longer
    // the one connected, or its values are no longer in the grid.
    bool write(const QList<TProfileDiffEntry> &entries, const QString &originKey, QString *refusal = nullptr);
    TProfileWriter &writer() { return m_writer; }
    TGridOrigin &origin() { return m_origin; }
    // The default name for the controller shown now.
    QString defaultName() const;

private:
    TDeviceRoad &m_road;
    TParamGridModel &m_grid;
    const TIoPanelState &m_io;
    TGridOrigin m_origin;
    TProfileWriter m_writer;
};
