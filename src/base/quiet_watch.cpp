/*
 * Runs a single-shot timer and, when it fires, checks the time since the last touch() to either
 * wait on or emit quiet().
 */
#include "base/quiet_watch.h"

TQuietWatch::TQuietWatch(QObject *parent) : QObject(parent) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &TQuietWatch::timerRan);
}

void TQuietWatch::start() {
    m_watching = true;
    m_sinceActivity.start();
    m_timer.start(m_intervalMs);
}

void TQuietWatch::stop() {
    m_watching = false;
    m_timer.stop();
}

void TQuietWatch::touch() {
    if (m_watching) m_sinceActivity.start();
}

void TQuietWatch::timerRan() {
    if (!m_watching) return;
    // Activity since the timer was set: wait out the rest of the interval.
    const qint64 left = m_intervalMs - m_sinceActivity.elapsed();
    if (left > 0) {
        // Interval 1000 ms, touched at 700: the timer fires at 1000, finds 300 elapsed and waits
        // 700 more.
        m_timer.start(int(left));
        return;
    }
    m_sinceActivity.start();
    m_timer.start(m_intervalMs);
    // Emitted last, so a slot calling stop() also ends the new wait.
    Q_EMIT quiet();
}
