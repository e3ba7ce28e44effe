/*
 * Keeps a process-wide, mutex-guarded log of what the push library reports. Each free handler
 * turns its arguments into one TPushEvent and appends it through TPushEvents::instance(), since
 * the handler signatures carry no context pointer. Tests call installHandlers() once, then read
 * copies of the log while later handler calls go on appending.
 */
#include "push_events.h"

#include "zeqcloud.h"

namespace {

// A null text is recorded as "<null>", so a test can tell it from an empty one. fromUtf16 copies
// the characters, so the event does not depend on the library's buffer after the handler returns.
QString s(const char16_t *t) { return t ? QString::fromUtf16(t) : QStringLiteral("<null>"); }

void onConnAck(int32_t code, const char16_t *d) { TPushEvents::instance().add({TPushEvent::ConnAck, code, s(d), {}, {}}); }
void onSubAck(int32_t mid, const char16_t *f, const char16_t *t, const char16_t *r) {
    TPushEvents::instance().add({TPushEvent::SubAck, mid, s(f), s(t), s(r)});
}
void onUnsubAck(int32_t mid, const char16_t *f, const char16_t *t) {
    TPushEvents::instance().add({TPushEvent::UnsubAck, mid, s(f), s(t), {}});
}
void onPubAck(int32_t mid) { TPushEvents::instance().add({TPushEvent::PubAck, mid, {}, {}, {}}); }
void onData(int32_t mid, const char16_t *dev, const char16_t *json) {
    TPushEvents::instance().add({TPushEvent::DataPoint, mid, s(dev), s(json), {}});
}
void onStatus(int32_t mid, const char16_t *dev, const char16_t *json) {
    TPushEvents::instance().add({TPushEvent::DevStatus, mid, s(dev), s(json), {}});
}
void onResponse(int32_t mid, const char16_t *dev, const char16_t *json) {
    TPushEvents::instance().add({TPushEvent::OpResponse, mid, s(dev), s(json), {}});
}
void onLog(int32_t level, const char16_t *text) { TPushEvents::instance().add({TPushEvent::Log, level, s(text), {}, {}}); }

}  // namespace

TPushEvents &TPushEvents::instance() {
    static TPushEvents events;
    return events;
}

void TPushEvents::installHandlers() {
    ZEQ_OnConnAck(onConnAck);
    ZEQ_OnSubscribeAck(onSubAck);
    ZEQ_OnUnSubscribeAck(onUnsubAck);
    ZEQ_OnPubAck(onPubAck);
    ZEQ_OnRcvParsedDataPointPush(onData);
    ZEQ_OnRcvParsedDevStatusPush(onStatus);
    ZEQ_OnRcvParsedOperationResponse(onResponse);
    ZEQ_OnLog(onLog);
}

void TPushEvents::add(const TPushEvent &e) {
    QMutexLocker lock(&m_mutex);
    m_events.append(e);
}

QList<TPushEvent> TPushEvents::all() const {
    QMutexLocker lock(&m_mutex);
    return m_events;
}

// Filters under the lock and returns a copy, in order of arrival; the caller can loop over it
// without holding the mutex.
QList<TPushEvent> TPushEvents::of(TPushEvent::Kind kind) const {
    QMutexLocker lock(&m_mutex);
    QList<TPushEvent> out;
    for (const TPushEvent &e : m_events)
        if (e.kind == kind) out.append(e);
    return out;
}

void TPushEvents::clear() {
    QMutexLocker lock(&m_mutex);
    m_events.clear();
}
