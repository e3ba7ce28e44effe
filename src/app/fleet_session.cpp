/*
 * Feeds a fleet of controllers from the settings and the network search, and turns what the fleet
 * reports into alarms, log records and texts for the operator. The constructor applies the stored
 * settings first and then connects the fleet's signals, so later changes are logged, raised or
 * saved from there. Search results reach the fleet in two steps: additions at once, removals after
 * a settling timer. Switching an output takes two calls: an ask that checks the controller and
 * builds the question, then a write that hands the kept values to the fleet, whose answer comes
 * back later as a signal.
 */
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
    // m_alarms is declared after m_model, so it is not constructed yet when the initialiser list
    // makes the table. In the body it is ready.
    m_model->setAlarms(&m_alarms);
    m_alarmModel = std::make_unique<TFleetAlarmModel>(m_alarms);
    // Applying the settings changes the fleet. The flag makes saveSettings() return at once, and
    // the signal is connected only afterwards, so loading cannot write a half-applied state back
    // to the file.
    m_loading = true;
    if (main) TFleetSettings::load().applyTo(m_fleet);
    m_loading = false;
    connect(&m_fleet, &TFleet::settingsChanged, this, &TFleetSession::saveSettings);
    // Inputs and outputs are both logged, but only an input marked as an alarm input raises an
    // alarm, and it does so in both directions, going on and going off.
    connect(&m_fleet, &TFleet::pointChanged, this, [this](int i, bool output, int n, bool on) {
        // A DO that changes in a read was switched by someone else: the
        // fleet's own writes are recorded when they are confirmed.
        record(i, output ? TFleetEventLog::OutputChanged : TFleetEventLog::InputChanged, n, on);
        if (!output && m_fleet.isAlarmInput(i, n))
            raiseAlarm(i, resStr(QStringLiteral("resFleetAlarmInput"))
                              .arg(n)
                              .arg(resStr(on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"))));
    });
    // Both directions are logged, only the loss raises an alarm. The event concerns the whole
    // controller, so the point number is passed as 0.
    connect(&m_fleet, &TFleet::onlineChanged, this, [this](int i, bool online, const QString &reason) {
        record(i, online ? TFleetEventLog::WentOnline : TFleetEventLog::WentOffline, 0, online, reason);
        if (!online) raiseAlarm(i, resStr(QStringLiteral("resFleetAlarmOffline")).arg(reason));
    });
    // Only a confirmed write reaches the log; the other results are just told. A negative i has no
    // row: the name stays empty because label() would index the fleet with it, and record() drops
    // the event.
    connect(&m_fleet, &TFleet::outputWritten, this, [this](int i, int n, bool on, int result, const QString &reason) {
        const QString point = QStringLiteral("DO-%1").arg(n);
        const QString who = i >= 0 ? label(i) : QString();
        const QString to = resStr(on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"));
        switch (result) {
        case TFleetPoller::WriteConfirmed:
            record(i, TFleetEventLog::OutputWritten, n, on);
            Q_EMIT message(resStr(QStringLiteral("resFleetWritten")).arg(point, who, to));
            break;
        case TFleetPoller::WriteNotConfirmed:
            Q_EMIT message(resStr(QStringLiteral("resFleetNotConfirmed")).arg(point, who, to, reason));
            break;
        // Any result not named above is told as a failed write, so a new result value needs its
        // own case here if it means something else.
        default:
            Q_EMIT message(resStr(QStringLiteral("resFleetWriteFailed")).arg(point, who, reason));
        }
    });
    m_searchSettle.setSingleShot(true);
    m_searchSettle.setInterval(SearchSettleMs);
    connect(&m_searchSettle, &QTimer::timeout, this, [this] { applySearch(true); });
    if (main) {
        connect(&main->foundDevices(), &TFoundDevicesModel::countChanged, this, &TFleetSession::takeSearch);
        // What the list already holds sends no signal, so it is taken once directly, without the
        // settling wait.
        applySearch(true);
    }
}

void TFleetSession::raiseAlarm(int i, const QString &reason) {
    if (i < 0) return;
    const TFleetTarget &t = m_fleet.poller(i).target();
    const QString name = m_fleet.poller(i).status().name;
    // One not read yet is known by where it is.
    const QString who = name.isEmpty() ? QStringLiteral("%1:%2 #%3").arg(t.ip).arg(t.port).arg(t.address)
                                       : QStringLiteral("%1 (%2)").arg(name, t.ip);
    // The alarm is filed with the target's key and not with i, since an index says which
    // controller is meant only as long as the rows stay as they are.
    m_alarms.raise(QDateTime::currentMSecsSinceEpoch(), t.key(), who, reason);
}

void TFleetSession::record(int i, TFleetEventLog::TEvent event, int n, bool on, const QString &reason) {
    // Events keep coming whether or not the operator is recording; without an open log they are
    // dropped here, so callers need not check.
    if (!m_log.isOpen() || i < 0) return;
    const TFleetPoller &p = m_fleet.poller(i);
    // Read before the write, so the message can name the file whatever state a failed record()
    // leaves the log in.
    const QString file = m_log.fileName();
    if (!m_log.record(QDateTime::currentMSecsSinceEpoch(), p.status().name, p.target().ip, p.target().address, event, n,
                      on, reason))
        Q_EMIT message(resStr(QStringLiteral("resFleetRecordStopped")).arg(file));
}

// Polling ends before the log closes, so an event that stopping itself brings can still be
// recorded.
TFleetSession::~TFleetSession() {
    m_fleet.stop();
    m_log.close();
}

void TFleetSession::start() { m_fleet.start(); }

// The same order as in the destructor. start() does not open the log again, so after a stop a
// recording has to be started anew.
void TFleetSession::stop() {
    m_fleet.stop();
    stopRecording();
}

void TFleetSession::takeSearch() {
    // A search empties the list before the answers come: a controller goes
    // only when the list has stood still for a while without it.
    applySearch(false);
    // Starting a running timer begins its wait again, so the removal comes 1500 ms after the last
    // change: with changes at 0 and 1000 ms it runs at 2500 ms.
    m_searchSettle.start();
}

void TFleetSession::applySearch(bool removeGone) {
    if (!m_main) return;
    const QList<TFleetTarget> found = fleetTargetsOfSearch(m_main->foundDevices(), processState().tcpServerPort());
    if (removeGone) {
        m_fleet.setFound(found);
        return;
    }
    // setFound() is given the whole set of found controllers, so those the list lacks for the
    // moment must be passed along to stay. With A and B in the fleet and B and C in the list it
    // gets B, C, A; the settled pass gives B and C only, and A goes. Rows added by hand are not
    // the search's and are left out.
    QList<TFleetTarget> kept = found;
    for (int i = 0; i < m_fleet.count(); ++i) {
        const TFleetTarget &t = m_fleet.poller(i).target();
        bool listed = false;
        for (const TFleetTarget &f : found) listed = listed || f.sameAs(t);
        if (!t.manual && !listed) kept << t;
    }
    m_fleet.setFound(kept);
}

// One pass builds and checks every target, a second adds them, so a bad or known one leaves the
// fleet untouched. With "1,3,7" and 3 already watched, neither 1 nor 7 is added and the text names
// the key of 3.
QString TFleetSession::addManual(const QString &ip, const QString &port, const QString &addresses, TTcpFraming framing) {
    const std::optional<QList<quint8>> list = fleetAddressesOf(addresses);
    if (!list) return resStr(QStringLiteral("resFleetBadTarget"));
    // Several controllers on one connection are the unit ids behind a
    // gateway; our controllers' own servers take one connection each.
    if (list->size() > 1 && framing != TTcpFraming::Mbap) return resStr(QStringLiteral("resFleetListNeedsMbap"));
    QList<TFleetTarget> targets;
    QStringList watched;
    for (quint8 a : *list) {
        const auto t = fleetTargetOf(ip, port, QString::number(a), framing);
        if (!t) return resStr(QStringLiteral("resFleetBadTarget"));
        if (m_fleet.watches(*t)) watched << t->key();
        targets << *t;
    }
    // All or nothing: the operator corrects the entry and tries again.
    if (!watched.isEmpty()) return resStr(QStringLiteral("resFleetDuplicate")).arg(watched.join(QStringLiteral(", ")));
    for (const TFleetTarget &t : std::as_const(targets)) m_fleet.addManual(t);
    return {};
}

bool TFleetSession::removeRow(int row) { return m_fleet.remove(row); }

void TFleetSession::setIntervalMs(int ms) { m_fleet.setIntervalMs(ms); }

QString TFleetSession::exportCsv(const QString &path) const { return exportCsv(path, m_filter->shownRows()); }

QString TFleetSession::exportCsv(const QString &path, const QList<int> &rows) const {
    // Nothing shown, nothing written but the header: the snapshot is the view's.
    const QList<int> order = rows.isEmpty() ? QList<int>{-1} : rows;
    const QString why = FleetCsv::saveSnapshot(m_fleet, QDateTime::currentMSecsSinceEpoch(), path, order);
    return why.isEmpty() ? QString() : resStr(QStringLiteral("resFleetSaveFailed")).arg(path, why);
}

QString TFleetSession::startRecording(const QString &path) {
    const QString why = m_log.open(path);
    return why.isEmpty() ? QString() : resStr(QStringLiteral("resFleetSaveFailed")).arg(path, why);
}

void TFleetSession::stopRecording() { m_log.close(); }

// Until a name has been read, the ip stands for the controller, so several unit ids behind one
// gateway share a label. There is no range check: the caller must pass a valid row.
QString TFleetSession::label(int row) const {
    const TFleetPoller &p = m_fleet.poller(row);
    return p.status().name.isEmpty() ? p.target().ip : p.status().name;
}

// Both ask methods and both write methods get their texts here, so a refusal reads the same before
// the question and after it.
QString TFleetSession::writeRefusal(int row, TFleetPoller::TWriteOutcome outcome) const {
    if (row < 0 || row >= m_fleet.count()) return {};
    const TFleetStatus &s = m_fleet.poller(row).status();
    switch (outcome) {
    case TFleetPoller::WriteQueued: return {};
    case TFleetPoller::WriteBusy: return resStr(QStringLiteral("resFleetWriteBusy")).arg(label(row));
    case TFleetPoller::WriteNotRead: return resStr(QStringLiteral("resFleetOutputsNotRead")).arg(label(row));
    case TFleetPoller::WriteChanged: return resStr(QStringLiteral("resFleetChangedMeanwhile")).arg(label(row));
    case TFleetPoller::WriteNoSuchOutput: return resStr(QStringLiteral("resFleetNoSuchOutput")).arg(label(row));
    // Leaves the switch for the ending below, which gives the last error as the reason, or the
    // name of the state when no error is stored.
    case TFleetPoller::WriteNotOnline: break;
    }
    const QString why = s.lastError.isEmpty() ? TFleetTableModel::stateText(s.state) : s.lastError;
    return resStr(QStringLiteral("resFleetNotOnline")).arg(label(row), why);
}

TFleetSession::TWriteAsk TFleetSession::askWrite(int row, int n) const {
    TWriteAsk ask;
    ask.row = row;
    ask.n = n;
    if (row < 0 || row >= m_fleet.count()) return ask;
    const TFleetPoller &p = m_fleet.poller(row);
    const TFleetStatus &s = p.status();
    if (s.state != TFleetStatus::Online || !p.isConnected()) {
        ask.refusal = writeRefusal(row, TFleetPoller::WriteNotOnline);
        return ask;
    }
    // Outputs count from 1: with 8 points, 1 to 8 pass while 0 and 9 are refused. This check and
    // the freshness check come before outputOn(n), whose answer is used to derive the state to
    // send.
    if (n < 1 || n > s.points) {
        ask.refusal = writeRefusal(row, TFleetPoller::WriteNoSuchOutput);
        return ask;
    }
    if (!s.outputs.isFresh()) {
        ask.refusal = writeRefusal(row, TFleetPoller::WriteNotRead);
        return ask;
    }
    // The write asks for the opposite of what is shown, as on the IO page.
    ask.seenOn = s.outputOn(n);
    ask.on = !ask.seenOn;
    const QString to = resStr(ask.on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"));
    ask.question = resStr(QStringLiteral("resFleetConfirmWrite")).arg(QStringLiteral("DO-%1").arg(n), label(row), p.target().ip, to);
    return ask;
}

QString TFleetSession::writeOutput(const TWriteAsk &ask) {
    // An empty question marks an ask that was refused, so the fleet is not touched and the stored
    // reason goes back.
    if (ask.question.isEmpty()) return ask.refusal;
    return writeRefusal(ask.row, m_fleet.writeOutput(ask.row, ask.n, ask.on, ask.seenOn));
}

TFleetSession::TWriteManyAsk TFleetSession::askWriteMany(const QList<int> &rows, int n, bool on) const {
    TWriteManyAsk ask;
    ask.n = n;
    ask.on = on;
    QStringList names;
    for (int row : rows) {
        if (row < 0 || row >= m_fleet.count()) continue;
        const TFleetPoller &p = m_fleet.poller(row);
        const TFleetStatus &s = p.status();
        // WriteQueued serves here as "nothing speaks against it". The checks run in the same order
        // as in askWrite(), and the first that fails gives the reason.
        TFleetPoller::TWriteOutcome refusal = TFleetPoller::WriteQueued;
        if (s.state != TFleetStatus::Online || !p.isConnected()) refusal = TFleetPoller::WriteNotOnline;
        else if (n < 1 || n > s.points) refusal = TFleetPoller::WriteNoSuchOutput;
        else if (!s.outputs.isFresh()) refusal = TFleetPoller::WriteNotRead;
        if (refusal != TFleetPoller::WriteQueued) {
            ask.refused << writeRefusal(row, refusal);
            continue;
        }
        ask.rows << row;
        names << QStringLiteral("%1 (%2)").arg(label(row), p.target().ip);
    }
    if (ask.rows.isEmpty()) return ask;
    const QString to = resStr(on ? QStringLiteral("resFleetSwitchOn") : QStringLiteral("resFleetSwitchOff"));
    // The names go in last, so a percent sign with a digit in a controller's name is not taken for
    // a place still to be filled.
    ask.question = resStr(QStringLiteral("resFleetConfirmWriteMany"))
                       .arg(QStringLiteral("DO-%1").arg(n), to)
                       .arg(ask.rows.size())
                       .arg(names.join(QStringLiteral("\n")));
    // Reached only when at least one row can be written. Of three rows with one offline, the
    // question names two and lists the third with its reason; with all three offline it stays
    // empty and only the refused list is filled.
    if (!ask.refused.isEmpty())
        ask.question += QStringLiteral("\n\n") + resStr(QStringLiteral("resFleetNotWrittenMany")).arg(ask.refused.join(QStringLiteral("\n")));
    return ask;
}

void TFleetSession::writeMany(const TWriteManyAsk &ask) {
    // Those that could not be written are told at once; the others when they answer.
    for (const QString &why : ask.refused) Q_EMIT message(why);
    // Unlike writeOutput(), no seen state goes along: the operator chose the target state itself,
    // it was not derived from what a row showed. Each outcome is checked again, as a controller
    // may have gone offline since the question.
    for (int row : ask.rows)
        if (const QString why = writeRefusal(row, m_fleet.writeOutput(row, ask.n, ask.on)); !why.isEmpty())
            Q_EMIT message(why);
}

void TFleetSession::openInMain(int row) {
    if (!m_main || row < 0 || row >= m_fleet.count()) return;
    const TFleetPoller &p = m_fleet.poller(row);
    openFleetTargetInMain(*m_main, p.target(), p.status().name);
}

void TFleetSession::saveSettings() {
    // Without a main controller no settings were loaded, so saving would replace the stored ones
    // with those of a bare fleet.
    if (m_loading || !m_main) return;
    const QString why = TFleetSettings::of(m_fleet).save();
    if (!why.isEmpty()) Q_EMIT message(resStr(QStringLiteral("resFleetSaveFailed")).arg(QStringLiteral("Cfg.ini"), why));
}
