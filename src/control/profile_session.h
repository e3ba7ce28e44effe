#pragma once
#include <QObject>
#include <QString>

#include "control/profile_diff.h"
#include "control/profile_writer.h"

class TDeviceRoad;
class TIoPanelState;
class TParamGridModel;

// Saving and loading parameter profiles for the main window: what the grid
// shows goes to a file; a file is compared with what the grid shows, and the
// rows the operator ticks are written through the road.
class TProfileSession : public QObject {
    Q_OBJECT
public:
    TProfileSession(TDeviceRoad &road, TParamGridModel &grid, const TIoPanelState &io, QObject *parent = nullptr);

    struct TSaveResult {
        bool ok = false;
        QString message;  // what the operator is told either way
        int rows = 0;
    };
    // Refused, with nothing written, while no row has been read.
    TSaveResult save(const QString &path, bool includeSecrets) const;

    // The diff of a profile file against the grid; `refusal` set (and no
    // entries) when the file cannot be used at all.
    TProfileDiff load(const QString &path) const;

    // The ticked rows of a diff, through the road.
    bool write(const QList<TProfileDiffEntry> &entries);
    TProfileWriter &writer() { return m_writer; }

private:
    TDeviceRoad &m_road;
    TParamGridModel &m_grid;
    const TIoPanelState &m_io;
    TProfileWriter m_writer;
};
