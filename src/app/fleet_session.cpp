#include "app/fleet_session.h"

#include <QDateTime>

#include "app/fleet_settings.h"
#include "app/found_devices_model.h"
#include "app/main_controller.h"
#include "base/process_state.h"
#include "base/resource_strings.h"

TFleetSession::TFleetSession(TMainController *main, QObject *parent)
    : QObject(parent),
      m_main(main),
      m_model(std::make_unique<TFleetTableModel>(m_fleet)),
      m_filter(std::make_unique<TFleetFilterModel>()) {
    m_filter->setSourceModel(m_model.get());
    m_loading = true;
    if (main) TFleetSettings::load().applyTo(m_fleet);
    m_loading = false;
    connect(&m_fleet, &TFleet::settingsChanged, this, &TFleetSession::saveSettings);
    connect(&m_fleet, &TFleet::pointChanged, this, [this](int i, bool output, int n, bool on) {
        if (!m_log.isOpen() || i < 0) return;
        const TFleetPoller &p = m_fleet.poller(i);
        const QString file = m_log.fileName();
        if (!m_log.record(QDateTime::currentMSecsSinceEpoch(), p.status().name, p.target().ip, p.target().address,
                          output, n, on))
            Q_EMIT message(resStr(QStringLiteral("resFleetRecordStopped")).arg(file));
    });
    connect(&m_fleet, &TFleet::outputWritten, this, [this](int i, int n, bool on, bool ok, const QString &reason) {
        const QString point = QStringLiteral("DO-%1").arg(n);
        const QString who = i >= 0 ? label(i) : QString();
        Q_EMIT message(ok ? resStr(QStringLiteral("resFleetWritten"))
                                .arg(point, who, resStr(on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff")))
                          : resStr(QStringLiteral("resFleetWriteFailed")).arg(point, who, reason));
    });
    if (main) {
        connect(&main->foundDevices(), &TFoundDevicesModel::countChanged, this, &TFleetSession::takeSearch);
        takeSearch();
    }
}

TFleetSession::~TFleetSession() {
    m_fleet.stop();
    m_log.close();
}

void TFleetSession::start() { m_fleet.start(); }

void TFleetSession::stop() {
    m_fleet.stop();
    stopRecording();
}

void TFleetSession::takeSearch() {
    if (m_main) m_fleet.setFound(fleetTargetsOfSearch(m_main->foundDevices(), processState().tcpServerPort()));
}

QString TFleetSession::addManual(const QString &ip, const QString &port, const QString &address) {
    const auto t = fleetTargetOf(ip, port, address);
    if (!t) return resStr(QStringLiteral("resFleetBadTarget"));
    if (m_fleet.addManual(*t) == TFleet::Duplicate) return resStr(QStringLiteral("resFleetDuplicate")).arg(t->key());
    return {};
}

bool TFleetSession::removeRow(int row) { return m_fleet.remove(row); }

void TFleetSession::setIntervalMs(int ms) { m_fleet.setIntervalMs(ms); }

QString TFleetSession::exportCsv(const QString &path) const {
    const QString why = FleetCsv::saveSnapshot(m_fleet, QDateTime::currentMSecsSinceEpoch(), path);
    return why.isEmpty() ? QString() : resStr(QStringLiteral("resFleetSaveFailed")).arg(path, why);
}

QString TFleetSession::startRecording(const QString &path) {
    const QString why = m_log.open(path);
    return why.isEmpty() ? QString() : resStr(QStringLiteral("resFleetSaveFailed")).arg(path, why);
}

void TFleetSession::stopRecording() { m_log.close(); }

QString TFleetSession::label(int row) const {
    const TFleetPoller &p = m_fleet.poller(row);
    return p.status().name.isEmpty() ? p.target().ip : p.status().name;
}

QString TFleetSession::writeQuestion(int row, int n, QString *refusal) const {
    if (row < 0 || row >= m_fleet.count()) return {};
    const TFleetPoller &p = m_fleet.poller(row);
    const TFleetStatus &s = p.status();
    if (s.state != TFleetStatus::Online || !s.outputs || n < 1 || n > s.points) {
        if (refusal) *refusal = resStr(QStringLiteral("resFleetNotOnline")).arg(label(row));
        return {};
    }
    // The write asks for the opposite of what is shown, as on the IO page.
    const QString to = resStr(s.outputOn(n) ? QStringLiteral("resFleetSwitchOff") : QStringLiteral("resFleetSwitchOn"));
    return resStr(QStringLiteral("resFleetConfirmWrite")).arg(QStringLiteral("DO-%1").arg(n), label(row), p.target().ip, to);
}

QString TFleetSession::writeOutput(int row, int n) {
    switch (m_fleet.writeOutput(row, n)) {
    case TFleetPoller::WriteQueued: return {};
    case TFleetPoller::WriteBusy: return resStr(QStringLiteral("resFleetWriteBusy")).arg(label(row));
    default: return row >= 0 && row < m_fleet.count() ? resStr(QStringLiteral("resFleetNotOnline")).arg(label(row)) : QString();
    }
}

void TFleetSession::openInMain(int row) {
    if (!m_main || row < 0 || row >= m_fleet.count()) return;
    const TFleetPoller &p = m_fleet.poller(row);
    openFleetTargetInMain(*m_main, p.target(), p.status().name);
}

void TFleetSession::saveSettings() {
    if (m_loading || !m_main) return;
    const QString why = TFleetSettings::of(m_fleet).save();
    if (!why.isEmpty()) Q_EMIT message(resStr(QStringLiteral("resFleetSaveFailed")).arg(QStringLiteral("Cfg.ini"), why));
}
