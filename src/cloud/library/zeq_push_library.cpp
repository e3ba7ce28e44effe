#include "cloud/library/zeq_push_library.h"

#include <QMutex>
#include <QPointer>
#include <string>

#include "zeqcloud.h"

namespace {

QMutex g_lock;
TZeqPushLibrary *g_target = nullptr;  // guarded by g_lock

std::u16string utf16(const QString &s) { return std::u16string(reinterpret_cast<const char16_t *>(s.utf16()), size_t(s.size())); }
QString text(const char16_t *s) { return s ? QString::fromUtf16(s) : QString(); }

// Runs `f` with the target on the target's thread, after every call queued
// before it; dropped when the target is gone by then. The handler texts are
// copied into `f` before the library's call returns.
template <typename F>
void deliver(F f) {
    QMutexLocker locker(&g_lock);
    TZeqPushLibrary *t = g_target;
    if (!t) return;
    QMetaObject::invokeMethod(t, [t, f = std::move(f)] { f(t); }, Qt::QueuedConnection);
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
    deliver([id, d = text(dev), j = text(json)](TZeqPushLibrary *t) { Q_EMIT t->dataPointPush(id, d, j); });
}
void onDevStatus(int32_t id, const char16_t *dev, const char16_t *json) {
    deliver([id, d = text(dev), j = text(json)](TZeqPushLibrary *t) { Q_EMIT t->devStatusPush(id, d, j); });
}
void onLog(int32_t level, const char16_t *line) {
    deliver([level, l = text(line)](TZeqPushLibrary *t) { Q_EMIT t->libraryLog(level, l); });
}

}  // namespace

TZeqPushLibrary::TZeqPushLibrary(QObject *parent) : TCloudPush(parent) {
    QMutexLocker locker(&g_lock);
    Q_ASSERT(!g_target);
    g_target = this;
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

void TZeqPushLibrary::PublishSetSlaveDataPoint(const QString &devId, const QString &slaveIndex,
                                               const QString &pointId, const QString &value) {
    ZEQ_PublishParsedSetSlaveDataPoint(utf16(devId).c_str(), utf16(slaveIndex).c_str(), utf16(pointId).c_str(),
                                       utf16(value).c_str());
}
