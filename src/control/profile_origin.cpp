/*
 * Ties the values in the grid and the IO header to the controller they came from. A key of
 * transport, port or IP, and device address is kept beside them; signals that may change it run
 * check, which clears everything on a difference. The road's progress signal drives the read:
 * shown means Reading, hidden means Read if the key still matches. Order matters in check, because
 * emptying the queue can end the read and so call back into readStarted.
 */
#include "control/profile_origin.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/io_panel_state.h"
#include "control/profile_diff.h"
#include "link/comm_ctrl.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"

namespace {

// Null when the road's serial link is no TCommCtrl; the key and text then carry an empty port name
// in serial mode.
const TCommCtrl *serialOf(const TDeviceRoad &road) { return qobject_cast<const TCommCtrl *>(&road.serialLink()); }

}  // namespace

// Gives for example "serial /dev/ttyUSB0 @7". The prefix keeps a serial key from equalling an IP
// one, and nothing in it is translated, so a change of language does not look like another
// controller.
QString TGridOrigin::keyOf(const TDeviceRoad &road) {
    const TProcessState &ps = processState();
    const TCommCtrl *comm = serialOf(road);
    const QString where = ps.serialMode() ? QStringLiteral("serial ") + (comm ? comm->CommName() : QString())
                                          : QStringLiteral("ip ") + ps.currentDevIp();
    return where + QStringLiteral(" @") + QString::number(ps.currentDevId());
}

QString TGridOrigin::textOf(const TDeviceRoad &road) {
    const TProcessState &ps = processState();
    const TCommCtrl *comm = serialOf(road);
    const QString where = ps.serialMode() ? (comm ? comm->CommName() : QString()) : ps.currentDevIp();
    return resStr(QStringLiteral("resProfileWhere")).arg(where, QString::number(ps.currentDevId()));
}

// The connections end with `context`. A signal does not prove that the key differs, so a receiver
// has to compare.
void TGridOrigin::watch(const TDeviceRoad &road, QObject *context, const std::function<void()> &changed) {
    TProcessState &ps = processState();
    QObject::connect(&ps, &TProcessState::currentDevIdChanged, context, changed);
    QObject::connect(&ps, &TProcessState::currentDevIpChanged, context, changed);
    QObject::connect(&ps, &TProcessState::serialModeChanged, context, changed);
    if (const TCommCtrl *comm = serialOf(road)) QObject::connect(comm, &TCommCtrl::openStatusChanged, context, changed);
}

TGridOrigin::TGridOrigin(TDeviceRoad &road, TParamGridModel &grid, TIoPanelState &io, QObject *parent)
    : QObject(parent), m_road(road), m_grid(grid), m_io(io) {
    // Taken before the first check can run: an empty key would differ from any real one and look
    // like a change of controller.
    m_key = currentKey();
    watch(road, this, [this] { check(); });
    connect(&road, &TDeviceRoad::progressVisibleChanged, this, &TGridOrigin::readStarted);
}

QString TGridOrigin::currentKey() const { return keyOf(m_road); }

QString TGridOrigin::currentText() const { return textOf(m_road); }

QStringList TGridOrigin::unreadRows() const {
    QStringList rows;
    for (const TParamGridRow *row : m_grid.existingRows()) {
        bool read = true;
        for (int e = 0; e < row->editorCount(); ++e) read = read && row->cellValue(e).has_value();
        if (!read) rows.append(profileRowCaption(row));
    }
    return rows;
}

void TGridOrigin::check() {
    const QString key = currentKey();
    if (key == m_key) return;
    // Answers still queued for the previous controller would fill the grid
    // again: a read under way ends here, while the key still names the
    // controller it was for (it ends as no read of the new one).
    if (m_state == TState::Reading) m_road.clearQueue();
    // Stored before the state is announced, so a listener that calls check again finds no
    // difference and returns.
    m_key = key;
    forget();
    setState(TState::NotRead);
}

void TGridOrigin::forget() {
    for (TParamGridRow *row : m_grid.rows())
        for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
    // Back to the bare captions, from which no version can be taken.
    m_io.setDeviceNameText(resStr(QStringLiteral("resCptcxLabelDevName")));
    m_io.setSoftwareVersionText(resStr(QStringLiteral("resCptcxLabelMCUVerS")));
    m_io.setHardwareVersionText(resStr(QStringLiteral("resCptcxLabelMCUVerH")));
}

void TGridOrigin::readStarted(bool visible) {
    // The progress shows from a full read's start until the queue ran empty.
    if (visible) {
        // Adopts the current controller first; with a stale key, the end of this read would count
        // as NotRead.
        check();
        // A row that gets no answer this time shows nothing, not the last read.
        for (TParamGridRow *row : m_grid.rows())
            for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
        setState(TState::Reading);
    } else if (m_state == TState::Reading) {
        // If the key moved during the read, the values cannot be credited to the controller now
        // connected. This is also the path taken when check empties the queue: m_key is still the
        // old one there, so the result is NotRead.
        setState(currentKey() == m_key ? TState::Read : TState::NotRead);
    }
}

void TGridOrigin::setState(TState state) {
    if (m_state == state) return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
