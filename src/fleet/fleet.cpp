#include "fleet/fleet.h"

#include <algorithm>

TFleet::TFleet(QObject *parent) : QObject(parent) {}

TFleet::~TFleet() = default;

void TFleet::setIntervalMs(int ms) {
    const int v = std::clamp(ms, MinIntervalMs, MaxIntervalMs);
    if (v == m_intervalMs) return;
    m_intervalMs = v;
    for (auto &p : m_pollers) p->setIntervalMs(v);
    Q_EMIT settingsChanged();
}

void TFleet::setTimeoutMs(int ms) {
    m_timeoutMs = std::clamp(ms, 50, 60000);
    for (auto &p : m_pollers) p->setTimeoutMs(m_timeoutMs);
}

TFleetPoller *TFleet::makePoller(const TFleetTarget &target) {
    auto *p = new TFleetPoller(target);
    p->setTimeoutMs(m_timeoutMs);
    p->setIntervalMs(m_intervalMs);
    connect(p, &TFleetPoller::changed, this, [this, p] { Q_EMIT controllerChanged(indexOf(p)); });
    connect(p, &TFleetPoller::pointChanged, this,
            [this, p](bool output, int n, bool on) { Q_EMIT pointChanged(indexOf(p), output, n, on); });
    connect(p, &TFleetPoller::outputWritten, this, [this, p](int n, bool on, bool ok, const QString &reason) {
        Q_EMIT outputWritten(indexOf(p), n, on, ok, reason);
    });
    if (m_running) p->start();
    return p;
}

void TFleet::setFound(const QList<TFleetTarget> &found) {
    Q_EMIT aboutToChangeControllers();
    std::vector<std::unique_ptr<TFleetPoller>> next;
    const auto takeExisting = [this](const TFleetTarget &t) -> std::unique_ptr<TFleetPoller> {
        for (auto &p : m_pollers)
            if (p && p->target().sameAs(t)) return std::move(p);
        return nullptr;
    };
    for (auto &p : m_pollers)
        if (p && p->target().manual) next.push_back(std::move(p));
    for (const TFleetTarget &t : found) {
        bool watched = false;
        for (const auto &p : next) watched = watched || p->target().sameAs(t);
        if (watched) continue;
        std::unique_ptr<TFleetPoller> p = takeExisting(t);
        next.push_back(p ? std::move(p) : std::unique_ptr<TFleetPoller>(makePoller(t)));
    }
    m_pollers = std::move(next);
    Q_EMIT controllersChanged();
}

TFleet::TAddOutcome TFleet::addManual(TFleetTarget target) {
    target.manual = true;
    for (const auto &p : m_pollers)
        if (p->target().sameAs(target)) return Duplicate;
    Q_EMIT aboutToChangeControllers();
    m_pollers.emplace_back(makePoller(target));
    Q_EMIT controllersChanged();
    Q_EMIT settingsChanged();
    return Added;
}

bool TFleet::remove(int i) {
    if (i < 0 || i >= count()) return false;
    const bool manual = m_pollers[std::size_t(i)]->target().manual;
    Q_EMIT aboutToChangeControllers();
    m_pollers.erase(m_pollers.begin() + i);
    Q_EMIT controllersChanged();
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
    return -1;
}

void TFleet::start() {
    if (m_running) return;
    m_running = true;
    for (auto &p : m_pollers) p->start();
}

void TFleet::stop() {
    m_running = false;
    for (auto &p : m_pollers) p->stop();
}

TFleetPoller::TWriteOutcome TFleet::writeOutput(int i, int n) {
    if (i < 0 || i >= count()) return TFleetPoller::WriteNoSuchOutput;
    return m_pollers[std::size_t(i)]->writeOutput(n);
}
