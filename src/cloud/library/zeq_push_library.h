#pragma once
#include "cloud/cloud_push.h"

// The push service through libzeqcloud. The library calls its handlers on its
// own network thread; each call is copied into a bounded inbox that the
// thread this object lives on empties on its next turn, so a push flood costs
// that thread one batch per turn, never a queue without end. Only one
// instance may exist, as the library keeps one set of handlers.
class TZeqPushLibrary : public TCloudPush {
    Q_OBJECT
public:
    explicit TZeqPushLibrary(QObject *parent = nullptr);
    // Disconnects cleanly: handler calls still on the way are dropped.
    ~TZeqPushLibrary() override;

    // From the next Connect on.
    void SetCaFile(const QString &path) override;

    bool Init(const QString &host, int port, int security) override;
    void RegisterHandlers() override;
    bool Connect(const QString &user, const QString &password) override;
    int SubscribeDev(const QString &devId) override;
    int UnSubscribeDev(const QString &devId) override;
    int PublishSetSlaveDataPoint(const QString &devId, const QString &slaveIndex, const QString &pointId,
                                 const QString &value) override;

    // Emits what the library's thread handed over since the last call.
    void takeInbox();

Q_SIGNALS:
    // The library's own progress and failure lines.
    void libraryLog(int level, const QString &text);
};
