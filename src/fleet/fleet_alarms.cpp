/*
 * Keeps the alarm entries newest first and emits changed() only when an entry was added,
 * acknowledged or taken out, so a view is not reset for nothing.
 */
#include "fleet/fleet_alarms.h"

int TFleetAlarms::unacknowledged() const {
    int n = 0;
    for (const TAlarm &a : m_alarms) n += !a.acknowledged;
    return n;
}

bool TFleetAlarms::listed(const QString &key) const {
    for (const TAlarm &a : m_alarms)
        if (a.key == key) return true;
    return false;
}

bool TFleetAlarms::unacknowledged(const QString &key) const {
    for (const TAlarm &a : m_alarms)
        if (a.key == key && !a.acknowledged) return true;
    return false;
}

// Ids count up from 1 and are not used again after entries are cleared, so an id keeps meaning the
// same alarm. A controller already listed gets a further entry.
int TFleetAlarms::raise(qint64 atMs, const QString &key, const QString &controller, const QString &reason) {
    // Newest first: the operator reads from the top.
    const TAlarm a{m_next++, atMs, key, controller, reason, false};
    m_alarms.prepend(a);
    Q_EMIT changed();
    return a.id;
}

bool TFleetAlarms::acknowledge(int id) {
    for (TAlarm &a : m_alarms)
        if (a.id == id) {
            if (!a.acknowledged) {
                a.acknowledged = true;
                Q_EMIT changed();
            }
            return true;
        }
    return false;
}

void TFleetAlarms::acknowledgeAll() {
    bool any = false;
    // The exchange stands left of || so that it runs for each entry; the other way round, the
    // first hit would end the acknowledging.
    for (TAlarm &a : m_alarms) any = std::exchange(a.acknowledged, true) == false || any;
    if (any) Q_EMIT changed();
}

void TFleetAlarms::clearAcknowledged() {
    if (m_alarms.removeIf([](const TAlarm &a) { return a.acknowledged; }) > 0) Q_EMIT changed();
}
