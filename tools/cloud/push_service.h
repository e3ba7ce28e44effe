#pragma once
#include <QObject>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>

#include "cloud_data.h"

struct mosquitto;
struct mosquitto_message;

// The cloud side of the push service: a client of the broker under the
// service account that pushes changing values every second, takes devices
// off-line and on-line now and then, and applies and answers set requests.
// The client is driven from our event loop (no library thread), and it
// reconnects by itself when the broker goes away.
class TPushService : public QObject {
    Q_OBJECT
public:
    TPushService(TCloudData &data, QObject *parent = nullptr);
    ~TPushService() override;

    bool Start(const QString &host, quint16 port, const QString &caFile, const QString &user,
               const QString &password, QString *error);
    void Stop();
    // Pushes `perSecond` times a second instead of once a second per device,
    // in turn over the devices with changing points; each push carries the
    // wall-clock time of sending, in ms, as its device's first changing
    // number. For measuring how a client keeps up. Before Start.
    void SetFloodRate(int perSecond) { m_floodRate = perSecond; }

Q_SIGNALS:
    void OnLogLine(const QString &line);
    // Signed in to the broker under the service account: the broker is the
    // one started for us (its certificate is ours, it knows our password).
    void OnConnected();

private:
    void LoopTick();
    void Reconnect();
    void PushTick();
    void FloodTick();
    void FlapTick();
    void HandleSetRequest(const QString &topic, const QByteArray &payload);
    void Publish(const QString &topic, const QByteArray &payload);
    void PushPoints(const TSimDevice &dev, const QList<QPair<const TSimSlave *, const TSimPoint *>> &points);

    static void OnConnectCb(mosquitto *, void *self, int rc);
    static void OnMessageCb(mosquitto *, void *self, const mosquitto_message *msg);

    TCloudData &m_data;
    mosquitto *m_mosq = nullptr;
    QString m_host;
    quint16 m_port = 0;
    bool m_connected = false;
    bool m_retrying = false;
    int m_pause = 1;
    QElapsedTimer m_attempt;
    QTimer m_loopTimer;
    QTimer m_pushTimer;
    QTimer m_flapTimer;
    int m_flapNext = 0;
    int m_floodRate = 0;
    int m_floodNext = 0;
    qint64 m_floodSent = 0;
    QElapsedTimer m_floodClock;
};
