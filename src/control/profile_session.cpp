#include "control/profile_session.h"

#include <QSaveFile>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/io_panel_state.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

TProfileSession::TProfileSession(TDeviceRoad &road, TParamGridModel &grid, const TIoPanelState &io, QObject *parent)
    : QObject(parent), m_road(road), m_grid(grid), m_io(io), m_writer(road) {}

TProfileSession::TSaveResult TProfileSession::save(const QString &path, bool includeSecrets) const {
    const TProcessState &ps = processState();
    const TParamProfile profile =
        profileFromGrid(m_grid, ps.productKind(), TAnalogOptions::fromProcessState(),
                        versionOfLabel(m_io.softwareVersionText()), versionOfLabel(m_io.hardwareVersionText()),
                        includeSecrets);
    TSaveResult result;
    if (profile.rows.isEmpty()) {
        result.message = resStr(QStringLiteral("resProfileNothingRead"));
        return result;
    }
    // Written whole or not at all: an interrupted save never leaves half a profile.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(profileToJson(profile)) < 0 || !file.commit()) {
        result.message = resStr(QStringLiteral("resProfileSaveFailed")).arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    result.rows = int(profile.rows.size());
    result.message = resStr(QStringLiteral("resProfileSaved")).arg(path).arg(result.rows);
    return result;
}

TProfileDiff TProfileSession::load(const QString &path) const {
    return loadProfileDiff(path, m_grid, processState().productKind());
}

bool TProfileSession::write(const QList<TProfileDiffEntry> &entries) {
    QList<TProfileWriter::TItem> items;
    for (const TProfileDiffEntry &e : entries)
        if (e.ticked) items.append({e.row, e.file, e.guarded});
    return m_writer.write(items);
}
