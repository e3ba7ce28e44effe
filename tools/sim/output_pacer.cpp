/*
 * Writes queued chunks at the speed of a serial line. Sending into an empty queue starts pump(),
 * which takes the front chunk through its pause and its bytes, returns whenever it has to wait,
 * and is called again by the timer. The head state and the count of bytes sent tell it where to go
 * on.
 */
#include "output_pacer.h"

#include <algorithm>

namespace {
// How often bytes that have come due are handed on.
constexpr double kBatchNs = 1.0e6;
}  // namespace

OutputPacer::OutputPacer(Writer writer, QObject *parent) : QObject(parent), m_write(std::move(writer)) {
    connect(&m_timer, &PreciseAlarm::timeout, this, &OutputPacer::pump);
}

void OutputPacer::send(const QByteArray &bytes, std::chrono::microseconds pauseBefore) {
    send(std::vector<PacedChunk>{{bytes, pauseBefore}});
}

void OutputPacer::send(const std::vector<PacedChunk> &chunks) {
    // If the queue was busy, the timer will get to the new chunks; calling pump() now would cut a
    // running pause short.
    const bool wasIdle = m_queue.empty();
    for (const auto &c : chunks)
        if (!c.bytes.isEmpty()) m_queue.push_back(c);
    if (wasIdle && !m_queue.empty()) pump();
}

void OutputPacer::clear() {
    m_queue.clear();
    m_timer.stop();
    m_head = Head::NotBegun;
}

void OutputPacer::pump() {
    while (!m_queue.empty()) {
        const PacedChunk &c = m_queue.front();
        if (m_head == Head::NotBegun && c.pauseBefore.count() > 0) {
            m_head = Head::Pausing;
            m_timer.start(c.pauseBefore);
            return;
        }
        if (m_head != Head::Sending) {
            m_head = Head::Sending;
            m_sent = 0;
            // Bytes due are counted from the chunk's start, so a late timer is caught up instead
            // of adding delay.
            m_since.start();
        }
        qsizetype due = c.bytes.size();
        if (m_baud > 0) {
            // A byte is on the wire once its ten bit times have passed.
            const double byteNs = 10.0e9 / m_baud;
            due = std::min<qsizetype>(due, qsizetype(double(m_since.nsecsElapsed()) / byteNs));
            if (due < c.bytes.size()) {
                if (due > m_sent) {
                    m_write(c.bytes.mid(m_sent, due - m_sent));
                    m_sent = due;
                }
                const double now = double(m_since.nsecsElapsed());
                const double nextNs = double(m_sent + 1) * byteNs - now;
                const double lastNs = double(c.bytes.size()) * byteNs - now;
                // Waits at least one batch unless the chunk ends sooner; at 115200 baud that
                // gathers about 11 bytes per write.
                m_timer.start(std::chrono::nanoseconds(qint64(lastNs <= kBatchNs ? lastNs : std::max(nextNs, kBatchNs))));
                return;
            }
        }
        if (due > m_sent) m_write(c.bytes.mid(m_sent));
        m_queue.pop_front();
        m_head = Head::NotBegun;
    }
    Q_EMIT idle();
}
