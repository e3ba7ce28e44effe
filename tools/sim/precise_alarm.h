#pragma once
#include <QObject>
#include <QSocketNotifier>
#include <chrono>

// A one-shot alarm with microsecond resolution. A serial line at 115200 baud
// carries a byte in 87 us; timers that round to whole milliseconds would make
// the simulated line slower than the wire it stands for.
class PreciseAlarm : public QObject {
    Q_OBJECT
public:
    explicit PreciseAlarm(QObject *parent = nullptr);
    ~PreciseAlarm() override;

    // Rings once after `delay` (at once for a delay of zero or less); a running alarm is moved.
    void start(std::chrono::nanoseconds delay);
    void stop();
    bool isActive() const { return m_active; }

Q_SIGNALS:
    void timeout();

private:
    void ring();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_active = false;
};
