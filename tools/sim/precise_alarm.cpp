/*
 * Wraps a Linux timerfd so that its expiry arrives through the Qt event loop. start() and stop()
 * set or clear the kernel timer, a socket notifier calls ring() when it expires, and ring() emits
 * timeout(), so the owning thread must run an event loop.
 */
#include "precise_alarm.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/timerfd.h>
#include <unistd.h>

PreciseAlarm::PreciseAlarm(QObject *parent) : QObject(parent) {
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0) {
        std::perror("zeqio-sim: timerfd_create");
        std::abort();
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PreciseAlarm::ring);
}

PreciseAlarm::~PreciseAlarm() {
    // The notifier goes before the descriptor it watches is closed.
    delete m_notifier;
    ::close(m_fd);
}

void PreciseAlarm::start(std::chrono::nanoseconds delay) {
    // An all-zero expiry disarms a timerfd: the shortest wait is one nanosecond.
    const qint64 ns = std::max<qint64>(1, delay.count());
    itimerspec expiry{};
    // tv_nsec must stay below one second, so 1500000000 ns becomes 1 s and 500000000 ns.
    expiry.it_value.tv_sec = time_t(ns / 1000000000);
    expiry.it_value.tv_nsec = long(ns % 1000000000);
    ::timerfd_settime(m_fd, 0, &expiry, nullptr);
    m_active = true;
}

void PreciseAlarm::stop() {
    const itimerspec off{};
    ::timerfd_settime(m_fd, 0, &off, nullptr);
    m_active = false;
}

void PreciseAlarm::ring() {
    std::uint64_t expirations = 0;
    // Nothing to read: the alarm was moved or stopped after it rang.
    if (::read(m_fd, &expirations, sizeof expirations) != sizeof expirations || !m_active) return;
    // Cleared before the signal, so a slot may call start() again and leave the alarm active.
    m_active = false;
    Q_EMIT timeout();
}
