#pragma once
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

#include "precise_alarm.h"
#include <chrono>
#include <deque>
#include <functional>

// One piece of output and the silence before it.
struct PacedChunk {
    QByteArray bytes;
    std::chrono::microseconds pauseBefore{0};
};

// Writes output in order, each chunk after its pause; at a baud rate it lets the bytes out
// no faster than a line of that rate would carry them (10 bit times a byte). What has come
// due goes out about once a millisecond, the way a serial adapter hands on bytes; the last
// byte of a chunk goes out when it is due, not at the next millisecond.
class OutputPacer : public QObject {
    Q_OBJECT
public:
    using Writer = std::function<void(const QByteArray &)>;

    explicit OutputPacer(Writer writer, QObject *parent = nullptr);

    void setBaud(int baud) { m_baud = baud; }
    void send(const QByteArray &bytes, std::chrono::microseconds pauseBefore = {});
    void send(const std::vector<PacedChunk> &chunks);
    bool isIdle() const { return m_queue.empty(); }
    void clear();

Q_SIGNALS:
    void idle();

private:
    enum class Head { NotBegun, Pausing, Sending };
    void pump();

    Writer m_write;
    int m_baud = 0;
    std::deque<PacedChunk> m_queue;
    Head m_head = Head::NotBegun;
    qsizetype m_sent = 0;
    QElapsedTimer m_since;
    PreciseAlarm m_timer;
};
