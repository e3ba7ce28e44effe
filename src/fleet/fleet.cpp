/*
 * Keeps one poller per watched controller and passes its signals on with the controller's present
 * index. Targets come from a search, which may also drop them again, or by hand, which stay until
 * removed. Interval, timeout and running state are held here as well, so that a poller made later
 * starts out like the rest. Group names and alarm inputs are kept apart from the pollers under the
 * target's key, so they outlast a removal and apply again when the same target returns.
 */
#include "fleet/fleet.h"

#include <algorithm>

TFleet::TFleet(QObject *parent) : QObject(parent) {}

TFleet::~TFleet() = default;

void TFleet::setIntervalMs(int ms) {
    const int v = std::clamp(ms, MinIntervalMs, MaxIntervalMs);
    // Compared after clamping, so a request beyond a limit already in force changes nothing and
    // emits nothing.
    if (v == m_intervalMs) return;
    m_intervalMs = v;
    for (auto &p : m_pollers) p->setIntervalMs(v);
    Q_EMIT settingsChanged();
}

void TFleet::setTimeoutMs(int ms) {
    m_timeoutMs = std::clamp(ms, 50, 60000);
    for (auto &p : m_pollers) p->setTimeoutMs(m_timeoutMs);
}

std::shared_ptr<TFleetConnection> TFleet::connectionFor(const TFleetTarget &target) const {
    // The controllers behind one Modbus TCP gateway share its connection; our
    // controllers' own servers, and anything framed as RTU, get one each.
    if (target.framing != TTcpFraming::Mbap) return nullptr;
    for (const auto &p : m_pollers) {
        const TFleetConnection &c = *p->connection();
        // The existing connection's framing counts too: one framed as RTU is not shared even at
        // the same address and port.
        if (c.framing() == TTcpFraming::Mbap && c.ip() == target.ip && c.port() == target.port) return p->connection();
    }
    return nullptr;
}

TFleetPoller *TFleet::makePoller(const TFleetTarget &target) {
    auto *p = new TFleetPoller(target, connectionFor(target));
    p->setTimeoutMs(m_timeoutMs);
    p->setIntervalMs(m_intervalMs);
    // The index is looked up at each signal because removals shift it: once the first of three
    // pollers goes, index 2 becomes 1.
    connect(p, &TFleetPoller::changed, this, [this, p] { Q_EMIT controllerChanged(indexOf(p)); });
    connect(p, &TFleetPoller::pointChanged, this,
            [this, p](bool output, int n, bool on) { Q_EMIT pointChanged(indexOf(p), output, n, on); });
    connect(p, &TFleetPoller::outputWritten, this, [this, p](int n, bool on, int result, const QString &reason) {
        Q_EMIT outputWritten(indexOf(p), n, on, result, reason);
    });
    connect(p, &TFleetPoller::onlineChanged, this,
            [this, p](bool online, const QString &reason) { Q_EMIT onlineChanged(indexOf(p), online, reason); });
    if (m_running) p->start();
    return p;
}

void TFleet::append(TFleetPoller *p) {
    const int at = count();
    // Announced before the list grows and confirmed after, so a listener can bracket the change;
    // with three pollers the new index is 3.
    Q_EMIT aboutToInsert(at, at);
    m_pollers.emplace_back(p);
    Q_EMIT inserted();
}

void TFleet::setFound(const QList<TFleetTarget> &found) {
    const auto isFound = [&found](const TFleetTarget &t) {
        for (const TFleetTarget &f : found)
            if (f.sameAs(t)) return true;
        return false;
    };
    // Those the search no longer finds go; the others stay as they are, with
    // their connections and figures.
    for (int i = count() - 1; i >= 0; --i) {
        // Running from the end keeps the indices still to visit valid, since a removal shifts only
        // the pollers behind it.
        const TFleetTarget &t = m_pollers[std::size_t(i)]->target();
        if (!t.manual && !isFound(t)) remove(i);
    }
    // Each target is appended before the next is checked, so one listed twice in the search result
    // gets a single poller.
    for (const TFleetTarget &t : found)
        if (!watches(t)) append(makePoller(t));
}

bool TFleet::watches(const TFleetTarget &target) const {
    for (const auto &p : m_pollers)
        if (p->target().sameAs(target)) return true;
    return false;
}

TFleet::TAddOutcome TFleet::addManual(TFleetTarget target) {
    target.manual = true;
    if (watches(target)) return Duplicate;
    append(makePoller(target));
    Q_EMIT settingsChanged();
    return Added;
}

bool TFleet::remove(int i) {
    if (i < 0 || i >= count()) return false;
    // Read before the erase, after which this index belongs to the next poller or to none.
    const bool manual = m_pollers[std::size_t(i)]->target().manual;
    Q_EMIT aboutToRemove(i);
    m_pollers.erase(m_pollers.begin() + i);
    Q_EMIT removed();
    if (manual) Q_EMIT settingsChanged();
    return true;
}

QList<TFleetTarget> TFleet::manualTargets() const {
    QList<TFleetTarget> out;
    for (const auto &p : m_pollers)
        if (p->target().manual) out << p->target();
    return out;
}

int TFleet::indexOf(const TFleetPoller *p) const {
    for (std::size_t i = 0; i < m_pollers.size(); ++i)
        if (m_pollers[i].get() == p) return int(i);
    // No longer, or not yet, in the list.
    return -1;
}

void TFleet::start() {
    // A second start must not start the pollers again; those made while running are started by
    // makePoller().
    if (m_running) return;
    m_running = true;
    for (auto &p : m_pollers) p->start();
}

void TFleet::stop() {
    m_running = false;
    for (auto &p : m_pollers) p->stop();
}

TFleetPoller::TWriteOutcome TFleet::writeOutput(int i, int n, bool on, std::optional<bool> seenOn) {
    if (i < 0 || i >= count()) return TFleetPoller::WriteNoSuchOutput;
    return m_pollers[std::size_t(i)]->writeOutput(n, on, seenOn);
}

void TFleet::setMarks(const TFleetMarks &marks) {
    // The marks are replaced as a whole, so every row is refreshed; settingsChanged is left to the
    // setters that edit a single mark.
    m_marks = marks;
    for (int i = 0; i < count(); ++i) Q_EMIT controllerChanged(i);
}

QString TFleet::group(int i) const {
    return i >= 0 && i < count() ? m_marks.groups.value(poller(i).target().key()) : QString();
}

void TFleet::setGroup(int i, const QString &text) {
    if (i < 0 || i >= count()) return;
    const QString key = poller(i).target().key();
    // Trimmed and cut before the comparison, so text differing only in outer blanks counts as
    // unchanged.
    const QString t = text.trimmed().left(64);
    if (m_marks.groups.value(key) == t) return;
    // An empty name removes the entry, so "no group" has just one form in the marks.
    if (t.isEmpty()) m_marks.groups.remove(key);
    else m_marks.groups.insert(key, t);
    Q_EMIT controllerChanged(i);
    Q_EMIT settingsChanged();
}

bool TFleet::isAlarmInput(int i, int n) const {
    return i >= 0 && i < count() && m_marks.alarmInputs.value(poller(i).target().key()).contains(n);
}

void TFleet::setAlarmInput(int i, int n, bool alarm) {
    // Inputs count from 1 to 8. Leaving early when nothing changes also keeps the operator[] below
    // from creating an empty set for nothing.
    if (i < 0 || i >= count() || n < 1 || n > 8 || isAlarmInput(i, n) == alarm) return;
    QSet<int> &points = m_marks.alarmInputs[poller(i).target().key()];
    if (alarm) points.insert(n);
    else points.remove(n);
    Q_EMIT controllerChanged(i);
    Q_EMIT settingsChanged();
}

QStringList TFleet::groupNames() const {
    QSet<QString> names;
    for (int i = 0; i < count(); ++i)
        if (const QString g = group(i); !g.isEmpty()) names.insert(g);
    // Only exact repeats were merged: "Pump" and "pump" both stay and are sorted without regard to
    // case.
    QStringList out = names.values();
    out.sort(Qt::CaseInsensitive);
    return out;
}
