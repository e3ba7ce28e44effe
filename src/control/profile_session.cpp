/*
 * Saves the grid as a profile, compares a profile file with the grid, and writes the ticked
 * differences to the controller. All three need the origin to be in state Read, so blank or
 * half-read cells and values of a previous controller stay out. load stamps its diff with the
 * origin's key, and the caller passes that key back to write, which refuses when another
 * controller has been connected since.
 */
#include "control/profile_session.h"

#include <QDate>
#include <QSaveFile>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/io_panel_state.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

// The origin is a member and gets no parent, since the session destroys it itself. It keeps
// references to the road, the grid and the panel state, so these must outlive the session.
TProfileSession::TProfileSession(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &io, QObject *parent)
    : QObject(parent), m_road(road), m_grid(grid), m_io(io), m_origin(road, grid, io), m_writer(road) {}

// The parts are joined by underscores: "Pump/1" becomes "Pump_1" between the kind and the ISO
// date. A blank device name is left out, and a kind without a name becomes "profile".
QString defaultProfileName(int productKind, const QString &deviceName, const QDate &date) {
    QStringList parts;
    const QString kind = TProcessState::kindName(productKind);
    parts << (kind.isEmpty() ? QStringLiteral("profile") : kind);
    QString name = deviceName.trimmed();
    // Path separators, shell and Windows-reserved characters, control characters.
    for (QChar &c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) c = u'_';
    // Only the device name is cut, to 40 UTF-16 units; the date and the extension always stay
    // whole.
    if (!name.isEmpty()) parts << name.left(40);
    parts << date.toString(Qt::ISODate);
    return parts.join(u'_') + QStringLiteral(".json");
}

// "a" becomes "a.json" and "a.txt" becomes "a.txt.json", while "a.JSON" is kept. Empty input stays
// empty, so a caller can still tell that nothing was typed.
QString profileSavePath(const QString &typed) {
    const QString path = typed.trimmed();
    if (path.isEmpty() || path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) return path;
    return path + QStringLiteral(".json");
}

QString TProfileSession::defaultName() const {
    const TParamGridRow *name = m_grid.row(QStringLiteral("cxMultiEditorRowDevname"));
    return defaultProfileName(processState().productKind(), name ? name->cellText(0) : QString(),
                              QDate::currentDate());
}

namespace {

QString readFirstText(const TGridOrigin &origin) {
    return resStr(QStringLiteral("resProfileReadFirst")).arg(origin.currentText());
}

}  // namespace

TProfileSession::TSaveResult TProfileSession::save(const QString &path, bool includeSecrets) const {
    const TProcessState &ps = processState();
    const TParamProfile profile =
        profileFromGrid(m_grid, ps.productKind(), TAnalogOptions::fromProcessState(),
                        versionOfLabel(m_io.softwareVersionText()), versionOfLabel(m_io.hardwareVersionText()),
                        includeSecrets);
    TSaveResult result;
    if (m_origin.state() != TGridOrigin::TState::Read) {
        result.message = readFirstText(m_origin);
        return result;
    }
    // A read can run to its end without one complete row. Returning here leaves a file already at
    // `path` as it was.
    if (profile.rows.isEmpty()) {
        result.message = resStr(QStringLiteral("resProfileNothingRead"));
        return result;
    }
    // Written whole or not at all: an interrupted save never leaves half a profile.
    QSaveFile file(path);
    // The chain stops at the first failure. Only commit puts the new content in place of the file
    // at `path`; before that, QSaveFile discards its temporary file when it goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(profileToJson(profile)) < 0 || !file.commit()) {
        result.message = resStr(QStringLiteral("resProfileSaveFailed")).arg(path, file.errorString());
        return result;
    }
    result.ok = true;
    result.rows = int(profile.rows.size());
    result.message = resStr(QStringLiteral("resProfileSaved")).arg(path, QString::number(result.rows));
    // Rows without an answer do not fail the save: they are absent from the profile, and the
    // message names them.
    const QStringList unread = m_origin.unreadRows();
    if (!unread.isEmpty())
        result.message += u' ' + resStr(QStringLiteral("resProfileUnread")).arg(unread.join(QStringLiteral(", ")));
    return result;
}

TProfileDiff TProfileSession::load(const QString &path) const {
    TProfileDiff diff;
    if (m_origin.state() != TGridOrigin::TState::Read) {
        diff.refusal = readFirstText(m_origin);
    } else {
        diff = loadProfileDiff(path, m_grid, processState().productKind());
        const QStringList unread = m_origin.unreadRows();
        if (diff.refusal.isEmpty() && !unread.isEmpty())
            diff.messages.append(resStr(QStringLiteral("resProfileUnreadCompare")).arg(unread.join(QStringLiteral(", "))));
    }
    // Set after the branches because loadProfileDiff's result replaces the whole diff; a refused
    // one is stamped as well.
    diff.originKey = m_origin.currentKey();
    diff.originText = m_origin.currentText();
    diff.path = path;
    return diff;
}

bool TProfileSession::write(const QList<TProfileDiffEntry> &entries, const QString &originKey, QString *refusal) {
    // The key alone is not enough: a new read of the same controller keeps the key but has already
    // cleared the cells the diff was made from.
    if (m_origin.currentKey() != originKey || m_origin.state() != TGridOrigin::TState::Read) {
        if (refusal) *refusal = resStr(QStringLiteral("resProfileOriginChanged")).arg(m_origin.currentText());
        return false;
    }
    // Takes the file's values, in the order of the entries. With nothing ticked the empty list is
    // still handed on, and the answer is the writer's.
    QList<TProfileWriter::TItem> items;
    for (const TProfileDiffEntry &e : entries)
        if (e.ticked) items.append({e.row, e.file, e.guarded});
    return m_writer.write(items);
}
