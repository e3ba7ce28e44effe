#pragma once
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Tells when something has been quiet for an interval. Marking activity reads
// the clock and leaves the timer as it is: a busy line marks it thousands of
// times a second, and restarting a timer each time would cost more than the
// work it watches.
class TQuietWatch : public QObject {
    Q_OBJECT
public:
    explicit TQuietWatch(QObject *parent = nullptr);

    void setInterval(int ms) { m_intervalMs = ms; }
    int interval() const { return m_intervalMs; }
    // Watches from now on.
    void start();
    void stop();
    bool isActive() const { return m_watching; }
    // Activity: the quiet counts again from now. Nothing while not watching.
    void touch();

Q_SIGNALS:
    // The interval passed without activity. Watching goes on: the next one
    // comes after another quiet interval, unless a receiver stops it.
    void quiet();

private:
    void timerRan();

    QTimer m_timer;
    QElapsedTimer m_sinceActivity;
    int m_intervalMs = 0;
    bool m_watching = false;
};
