#pragma once
#include <QObject>
#include <QString>

// The push service as the cloud window uses it: the library's calls, and its
// handler calls as signals, always delivered on the user-interface thread in
// the order the library made them, except that pushes coming faster than the
// window takes them are merged (the newest value of each data point, the
// newest status of each device) and reported with handoffLoss.
class TCloudPush : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Authorities trusted besides the system's for the broker's certificate.
    virtual void SetCaFile(const QString &path) = 0;
    // ZEQ_Init (host, port, security); true when the handlers may be registered.
    virtual bool Init(const QString &host, int port, int security) = 0;
    // Registers every handler with the library (after a successful Init).
    virtual void RegisterHandlers() = 0;
    // ZEQ_Connect; true when the connection was started.
    virtual bool Connect(const QString &user, const QString &password) = 0;
    // Message id, negative when the request was not sent; NotConnected for a
    // subscription means it is kept and sent once a connection is accepted.
    static constexpr int NotConnected = -1;
    virtual int SubscribeDev(const QString &devId) = 0;
    virtual int UnSubscribeDev(const QString &devId) = 0;
    virtual int PublishSetSlaveDataPoint(const QString &devId, const QString &slaveIndex, const QString &pointId,
                                         const QString &value) = 0;

Q_SIGNALS:
    void connAck(int returnCode, const QString &description);
    void subscribeAck(int msgId, const QString &function, const QString &idOrUser, const QString &results);
    void unSubscribeAck(int msgId, const QString &function, const QString &idOrUser);
    void pubAck(int msgId);
    void operationResponse(int msgId, const QString &devId, const QString &json);
    void dataPointPush(int msgId, const QString &devId, const QString &json);
    void devStatusPush(int msgId, const QString &devId, const QString &json);
    // Since the last report: pushes merged into newer ones, and events
    // dropped because the handoff was full.
    void handoffLoss(int merged, int dropped);
};
