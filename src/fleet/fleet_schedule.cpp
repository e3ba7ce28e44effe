#include "fleet/fleet_schedule.h"

#include <algorithm>

TFleetSchedule::TFleetSchedule(int intervalMs) : m_intervalMs(std::max(1, intervalMs)) {}

void TFleetSchedule::setIntervalMs(int ms) { m_intervalMs = std::max(1, ms); }

void TFleetSchedule::ready(qint64 now) {
    m_state = TState::Ready;
    m_tick = now;
}

void TFleetSchedule::halt() { m_state = TState::Halted; }

void TFleetSchedule::roundStarted(qint64 now) {
    // The latest tick: those passed while the last round ran (or while a
    // write went first) are folded into this one round.
    if (now >= m_tick) m_tick = now - now % m_intervalMs;
    m_state = TState::Running;
}

void TFleetSchedule::roundEnded(qint64 now) {
    if (m_state != TState::Running) return;
    m_endedAt = now;
    m_state = TState::Waiting;
}

std::optional<qint64> TFleetSchedule::nextRoundAt() const {
    switch (m_state) {
    case TState::Ready:
        return m_tick;
    case TState::Waiting:
        // Past the next tick already: the round owed for it starts at once.
        // (After a change of interval the next tick is the new interval's.)
        return std::max(m_tick - m_tick % m_intervalMs + m_intervalMs, m_endedAt + m_gapMs);
    case TState::Halted:
    case TState::Running:
        break;
    }
    return std::nullopt;
}

int TFleetSchedule::failed() {
    m_state = TState::Halted;
    const int pause = m_retryMs;
    m_retryMs = std::min(m_retryMs * 2, LastRetryMs);
    return pause;
}
