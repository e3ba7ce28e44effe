#include "cloud/library/zeq_push_library.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "cloud/cloud_values.h"
#include "zeqcloud.h"

namespace {

using TEvent = std::function<void(TZeqPushLibrary *)>;

// A device's data-point pushes since the last handoff, the newest value of
// each point kept in the order the points first came.
struct TDevPoints {
    int msgId = 0;
    int pushes = 0;
    QString json;  // the last push as it came; used when it is the only one
    QList<CloudValue::TPushPoint> points;
    QHash<QString, qsizetype> index;  // slave index + '\n' + point id -> position in points
};

struct TDevStatus {
    int msgId = 0;
    QString json;
};

// What the library's thread hands to the window's, bounded so that no flood
// grows it: ordered events, and pushes merged per device.
struct TInbox {
    std::vector<TEvent> events;
    QHash<QString, TDevPoints> points;
    QStringList pointOrder;
    QHash<QString, TDevStatus> status;
    QStringList statusOrder;
    int merged = 0;
    int dropped = 0;
    bool scheduled = false;
};

constexpr size_t MaxEvents = 4096;
constexpr qsizetype MaxDevices = 4096;
constexpr qsizetype MaxPointsPerDevice = 4096;

QMutex g_lock;
TZeqPushLibrary *g_target = nullptr;  // guarded by g_lock
TInbox g_inbox;                       // guarded by g_lock

std::u16string utf16(const QString &s) { return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())); }
QString text(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

// Called with g_lock held: the window's thread takes the inbox on its next
// turn; one request is on the way at a time.
void schedule(TZeqPushLibrary *t) {
    if (g_inbox.scheduled) return;
    g_inbox.scheduled = true;
    QMetaObject::invokeMethod(t, &TZeqPushLibrary::takeInbox, Qt::QueuedConnection);
}

// Queues `f` to run with the target on the target's thread after the events
// queued before it; dropped (and counted) when the inbox is full, dropped
// silently when the target is gone. The handler texts are copied into `f`
// before the library's call returns.
void deliver(TEvent f) {
    QMutexLocker locker(&g_lock);
    TZeqPushLibrary *t = g_target;
    if (!t) return;
    if (g_inbox.events.size() >= MaxEvents) {
        ++g_inbox.dropped;
    } else {
        g_inbox.events.push_back(std::move(f));
    }
    schedule(t);
}

void onConnAck(int32_t code, const char16_t *description) {
    deliver([code, d = text(description)](TZeqPushLibrary *t) { Q_EMIT t->connAck(code, d); });
}
void onSubscribeAck(int32_t id, const char16_t *fn, const char16_t *who, const char16_t *results) {
    deliver([id, f = text(fn), w = text(who), r = text(results)](TZeqPushLibrary *t) { Q_EMIT t->subscribeAck(id, f, w, r); });
}
void onUnSubscribeAck(int32_t id, const char16_t *fn, const char16_t *who) {
    deliver([id, f = text(fn), w = text(who)](TZeqPushLibrary *t) { Q_EMIT t->unSubscribeAck(id, f, w); });
}
void onPubAck(int32_t id) {
    deliver([id](TZeqPushLibrary *t) { Q_EMIT t->pubAck(id); });
}
void onOperationResponse(int32_t id, const char16_t *dev, const char16_t *json) {
    deliver([id, d = text(dev), j = text(json)](TZeqPushLibrary *t) { Q_EMIT t->operationResponse(id, d, j); });
}

void onDataPoint(int32_t id, const char16_t *dev, const char16_t *json) {
    const QString devId = text(dev);
    const QString j = text(json);
    // Parsed here, off the window's thread; a push with an element the window
    // reads in its own way goes through unmerged.
    const auto points = CloudValue::ReadPush(j);
    bool mergeable = points.has_value();
    if (points)
        for (const CloudValue::TPushPoint &p : *points) mergeable = mergeable && p.complete;
    if (!mergeable) {
        deliver([id, devId, j](TZeqPushLibrary *t) { Q_EMIT t->dataPointPush(id, devId, j); });
        return;
    }
    QMutexLocker locker(&g_lock);
    TZeqPushLibrary *t = g_target;
    if (!t) return;
    auto it = g_inbox.points.find(devId);
    if (it == g_inbox.points.end()) {
        if (g_inbox.points.size() >= MaxDevices) {
            ++g_inbox.dropped;
            schedule(t);
            return;
        }
        it = g_inbox.points.insert(devId, TDevPoints());
        g_inbox.pointOrder.append(devId);
    } else {
        ++g_inbox.merged;
    }
    TDevPoints &d = *it;
    d.msgId = id;
    d.json = j;
    ++d.pushes;
    for (const CloudValue::TPushPoint &p : *points) {
        const QString key = p.slaveIndex + u'\n' + p.pointId;
        const auto at = d.index.constFind(key);
        if (at != d.index.cend()) {
            d.points[*at] = p;
        } else if (d.points.size() < MaxPointsPerDevice) {
            d.index.insert(key, d.points.size());
            d.points.append(p);
        } else {
            ++g_inbox.dropped;
        }
    }
    schedule(t);
}

void onDevStatus(int32_t id, const char16_t *dev, const char16_t *json) {
    const QString devId = text(dev);
    QMutexLocker locker(&g_lock);
    TZeqPushLibrary *t = g_target;
    if (!t) return;
    auto it = g_inbox.status.find(devId);
    if (it != g_inbox.status.end()) {
        ++g_inbox.merged;
    } else if (g_inbox.status.size() >= MaxDevices) {
        ++g_inbox.dropped;
        schedule(t);
        return;
    } else {
        it = g_inbox.status.insert(devId, TDevStatus());
        g_inbox.statusOrder.append(devId);
    }
    *it = TDevStatus{id, text(json)};
    schedule(t);
}

void onLog(int32_t level, const char16_t *line) {
    deliver([level, l = text(line)](TZeqPushLibrary *t) { Q_EMIT t->libraryLog(level, l); });
}

// The merged pushes of a device as one push in the library's format.
QString mergedJson(const TDevPoints &d) {
    if (d.pushes == 1) return d.json;
    QJsonArray points;
    for (const CloudValue::TPushPoint &p : d.points)
        points.append(QJsonObject{{QStringLiteral("slaveIndex"), p.slaveIndex},
                                  {QStringLiteral("pointId"), p.pointId},
                                  {QStringLiteral("value"), p.value}});
    return QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("dataPoints"), points}}).toJson(QJsonDocument::Compact));
}

}  // namespace

TZeqPushLibrary::TZeqPushLibrary(QObject *parent) : TCloudPush(parent) {
    QMutexLocker locker(&g_lock);
    Q_ASSERT(!g_target);
    g_target = this;
    g_inbox = TInbox();
    ZEQ_OnLog(&onLog);
}

TZeqPushLibrary::~TZeqPushLibrary() {
    {
        QMutexLocker locker(&g_lock);
        g_target = nullptr;
    }
    // Outside the lock: the network thread may be waiting for it in a handler.
    ZEQ_Disconnect();
    ZEQ_OnLog(nullptr);
    QMutexLocker locker(&g_lock);
    g_inbox = TInbox();
}

void TZeqPushLibrary::takeInbox() {
    TInbox in;
    {
        QMutexLocker locker(&g_lock);
        std::swap(in, g_inbox);
    }
    QPointer<TZeqPushLibrary> self(this);
    for (TEvent &e : in.events) {
        e(this);
        if (!self) return;
    }
    for (const QString &dev : std::as_const(in.statusOrder)) {
        const TDevStatus &s = in.status[dev];
        Q_EMIT devStatusPush(s.msgId, dev, s.json);
        if (!self) return;
    }
    for (const QString &dev : std::as_const(in.pointOrder)) {
        const TDevPoints &d = in.points[dev];
        Q_EMIT dataPointPush(d.msgId, dev, mergedJson(d));
        if (!self) return;
    }
    if (in.merged > 0 || in.dropped > 0) Q_EMIT handoffLoss(in.merged, in.dropped);
}

void TZeqPushLibrary::SetCaFile(const QString &path) { ZEQ_SetCaFile(utf16(path).c_str()); }

bool TZeqPushLibrary::Init(const QString &host, int port, int security) {
    return ZEQ_Init(utf16(host).c_str(), port, security);
}

void TZeqPushLibrary::RegisterHandlers() {
    ZEQ_OnConnAck(&onConnAck);
    ZEQ_OnSubscribeAck(&onSubscribeAck);
    ZEQ_OnUnSubscribeAck(&onUnSubscribeAck);
    ZEQ_OnPubAck(&onPubAck);
    // Answers to set requests have their own registration; the data-point
    // registration is then the data-point handler's alone.
    ZEQ_OnRcvParsedOperationResponse(&onOperationResponse);
    ZEQ_OnRcvParsedDataPointPush(&onDataPoint);
    ZEQ_OnRcvParsedDevStatusPush(&onDevStatus);
}

bool TZeqPushLibrary::Connect(const QString &user, const QString &password) {
    std::u16string secret = utf16(password);
    const bool ok = ZEQ_Connect(utf16(user).c_str(), secret.c_str());
    std::fill(secret.begin(), secret.end(), u'\0');
    return ok;
}

int TZeqPushLibrary::SubscribeDev(const QString &devId) { return ZEQ_SubscribeDevParsed(utf16(devId).c_str()); }

int TZeqPushLibrary::UnSubscribeDev(const QString &devId) { return ZEQ_UnSubscribeDevParsed(utf16(devId).c_str()); }

int TZeqPushLibrary::PublishSetSlaveDataPoint(const QString &devId, const QString &slaveIndex,
                                              const QString &pointId, const QString &value) {
    return ZEQ_PublishParsedSetSlaveDataPoint(utf16(devId).c_str(), utf16(slaveIndex).c_str(), utf16(pointId).c_str(),
                                              utf16(value).c_str());
}
