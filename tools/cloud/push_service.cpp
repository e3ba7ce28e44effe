/*
 * Runs an MQTT client entirely from Qt timers: one timer pumps the socket, one changes and
 * publishes point values, one switches devices between on-line and off-line. Start only begins the
 * connection; it completes later, when a loop turn calls OnConnectCb, and an incoming set request
 * reaches HandleSetRequest the same way. A failed turn leads to a pause and then Reconnect. New
 * values are written into the shared m_data before they are published, so other readers of that
 * data see what was pushed.
 */
#include "push_service.h"

#include <mosquitto.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include "set_request.h"

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>

namespace {

constexpr int kPushIntervalMs = 1000;
constexpr int kFlapIntervalMs = 7000;
constexpr int kLoopIntervalMs = 50;
constexpr int kLongestPauseSeconds = 10;
constexpr int kConnectTimeoutMs = 30000;

// Type 1 flips between "0" and "1" about one time in three; any value other than "0" flips to "0".
// Other types take a small random step, and a text that is not a number comes back unchanged.
QString nextValue(const TSimPoint &p, QRandomGenerator &rng) {
    if (p.type == 1) return rng.bounded(3) == 0 ? (p.value == QLatin1String("0") ? "1" : "0") : p.value;
    bool ok = false;
    const double v = p.value.toDouble(&ok);
    if (!ok) return p.value;
    const qsizetype dot = p.value.indexOf(u'.');
    const int decimals = dot < 0 ? 0 : int(p.value.size() - dot - 1);
    // A value without decimals moves by -1, 0 or 1, one with decimals by at most 0.5 either way.
    // For "21.5" a draw of 14 gives (14 - 10) / 20 = 0.2, and the one decimal is kept: "21.7".
    // There is no lower or upper bound on where repeated steps lead.
    const double step = decimals == 0 ? double(rng.bounded(3) - 1) : (rng.bounded(21) - 10) / 20.0;
    return QString::number(v + step, 'f', decimals);
}

}  // namespace

TPushService::TPushService(TCloudData &data, QObject *parent) : QObject(parent), m_data(data) {
    m_pushTimer.setInterval(kPushIntervalMs);
    m_flapTimer.setInterval(kFlapIntervalMs);
    connect(&m_pushTimer, &QTimer::timeout, this, &TPushService::PushTick);
    connect(&m_flapTimer, &QTimer::timeout, this, &TPushService::FlapTick);
    m_loopTimer.setInterval(kLoopIntervalMs);
    connect(&m_loopTimer, &QTimer::timeout, this, &TPushService::LoopTick);
}

TPushService::~TPushService() { Stop(); }

bool TPushService::Start(const QString &host, quint16 port, const QString &caFile, const QString &user,
                         const QString &password, QString *error) {
    Stop();
    // A static local is initialised once, so repeated calls of Start set up the library a single
    // time.
    static const bool initialised = (mosquitto_lib_init(), true);
    Q_UNUSED(initialised);
    // The random part keeps two runs apart, as a broker drops a client when another signs in with
    // the same id. The last argument comes back as `self` in the callbacks.
    m_mosq = mosquitto_new(("zeqio-cloud-" + QByteArray::number(QRandomGenerator::global()->generate(), 16)).constData(),
                           true, this);
    if (!m_mosq) {
        *error = QStringLiteral("cannot create the push client");
        return false;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &TPushService::OnConnectCb);
    mosquitto_message_callback_set(m_mosq, &TPushService::OnMessageCb);
    mosquitto_username_pw_set(m_mosq, user.toUtf8().constData(), password.toUtf8().constData());
    int rc = mosquitto_tls_set(m_mosq, caFile.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr);
    m_host = host;
    m_port = port;
    m_attempt.start();
    // Success here means only that the attempt has begun. An immediate failure ends Start with an
    // error, while a later one is retried from LoopTick.
    if (rc == MOSQ_ERR_SUCCESS) rc = mosquitto_connect_async(m_mosq, host.toUtf8().constData(), port, 30);
    if (rc != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("push client: ") + QString::fromUtf8(mosquitto_strerror(rc));
        Stop();
        return false;
    }
    if (m_floodRate > 0) {
        // No limit on unacknowledged pushes, and the socket served often, or
        // the acknowledgements would set the pace.
        mosquitto_max_inflight_messages_set(m_mosq, 0);
        m_loopTimer.setInterval(2);
        m_pushTimer.setInterval(5);
        // Clock and count start together, because FloodTick compares the pushes sent with those
        // due since this moment.
        m_floodClock.start();
        m_floodSent = 0;
    }
    m_loopTimer.start();
    m_pushTimer.start();
    m_flapTimer.start();
    return true;
}

void TPushService::LoopTick() {
    // During the pause before a retry the loop is left alone, so one failure schedules one
    // Reconnect.
    if (!m_mosq || m_retrying) return;
    int rc = mosquitto_loop(m_mosq, 0, 1);
    if (rc == MOSQ_ERR_SUCCESS && !m_connected) {
        // A TLS connect that failed at the TCP step is not reported by the
        // loop; the socket's own error and a time limit are.
        const int sock = mosquitto_socket(m_mosq);
        pollfd p{sock, POLLOUT, 0};
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        // While the TCP connect is under way poll reports nothing. Once the socket is ready,
        // having no peer means the connect has failed.
        const bool noPeer = sock >= 0 && ::poll(&p, 1, 0) == 1 &&
                            ::getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &len) != 0 && errno == ENOTCONN;
        // m_connected stays false until the broker accepts the sign-in, so the time limit covers
        // the TLS handshake and the sign-in as well as TCP.
        if (noPeer || m_attempt.hasExpired(kConnectTimeoutMs)) rc = MOSQ_ERR_NO_CONN;
    }
    if (rc == MOSQ_ERR_SUCCESS) return;
    if (m_connected) Q_EMIT OnLogLine(QStringLiteral("push client lost the broker: ") + QString::fromUtf8(mosquitto_strerror(rc)));
    m_connected = false;
    m_retrying = true;
    // Successive failures wait 1, 2, 4, 8 and then 10 seconds each; an accepted sign-in sets the
    // pause back to 1.
    QTimer::singleShot(m_pause * 1000, this, &TPushService::Reconnect);
    m_pause = qMin(m_pause * 2, kLongestPauseSeconds);
}

void TPushService::Reconnect() {
    m_retrying = false;
    // Stop may have destroyed the client during the pause.
    if (!m_mosq) return;
    m_attempt.start();
    // The result is not needed: without a socket the next loop turn returns an error, and LoopTick
    // schedules another try. Credentials and TLS settings stay in the client.
    mosquitto_connect_async(m_mosq, m_host.toUtf8().constData(), m_port, 30);
}

// Can be called repeatedly and without a client; Start and the destructor rely on that. The timers
// stop first so that no tick follows the destroy.
void TPushService::Stop() {
    m_pushTimer.stop();
    m_flapTimer.stop();
    m_loopTimer.stop();
    if (!m_mosq) return;
    if (m_connected) {
        mosquitto_disconnect(m_mosq);
        // One last loop turn, waiting up to 100 ms, lets the disconnect packet go out before the
        // client is destroyed.
        mosquitto_loop(m_mosq, 100, 1);
    }
    m_connected = false;
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
}

void TPushService::OnConnectCb(mosquitto *mosq, void *self, int rc) {
    auto *s = static_cast<TPushService *>(self);
    if (rc == 0) {
        s->m_connected = true;
        s->m_pause = 1;
        // Subscribed on each accepted connection, not once in Start, because a clean session loses
        // its subscriptions when it ends. Each "+" stands for exactly one topic level.
        mosquitto_subscribe(mosq, nullptr, "zeq/dev/+/set/+", 1);
    }
    Q_EMIT s->OnLogLine(QStringLiteral("push client connect: ") + QString::fromUtf8(mosquitto_connack_string(rc)));
    if (rc == 0) Q_EMIT s->OnConnected();
}

void TPushService::OnMessageCb(mosquitto *, void *self, const mosquitto_message *msg) {
    // Copies the bytes, since the library frees the message after the callback. An empty message
    // has a null payload and becomes an empty array.
    const QByteArray payload(static_cast<const char *>(msg->payload), msg->payload ? msg->payloadlen : 0);
    static_cast<TPushService *>(self)->HandleSetRequest(QString::fromUtf8(msg->topic), payload);
}

void TPushService::Publish(const QString &topic, const QByteArray &payload) {
    if (m_mosq) mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), int(payload.size()), payload.constData(), 1, false);
}

void TPushService::PushPoints(const TSimDevice &dev,
                              const QList<QPair<const TSimSlave *, const TSimPoint *>> &points) {
    QJsonArray list;
    for (const auto &[slave, point] : points)
        list.append(QJsonObject{{QStringLiteral("slaveIndex"), slave->index},
                                {QStringLiteral("pointId"), QString::number(point->id)},
                                {QStringLiteral("value"), point->value}});
    Publish(QStringLiteral("zeq/dev/%1/data").arg(dev.id),
            QJsonDocument(QJsonObject{{QStringLiteral("dataPoints"), list}}).toJson(QJsonDocument::Compact));
}

void TPushService::PushTick() {
    if (m_floodRate > 0) return FloodTick();
    QRandomGenerator *rng = QRandomGenerator::global();
    for (TSimDevice &dev : m_data.Devices()) {
        // Off-line devices keep their last values until they are switched on again.
        if (dev.onlineStatus == 0) continue;
        QList<QPair<const TSimSlave *, const TSimPoint *>> changed;
        for (TSimSlave &s : dev.slaves)
            for (TSimPoint &p : s.points)
                if (p.changes) {
                    p.value = nextValue(p, *rng);
                    changed.append({&s, &p});
                }
        if (!changed.isEmpty()) PushPoints(dev, changed);
    }
}

void TPushService::FloodTick() {
    // At 200 a second, 1500 ms after the start, 300 pushes are due.
    const qint64 due = m_floodClock.elapsed() * m_floodRate / 1000;
    // Time not connected is not made up for, and a late tick sends at most a
    // tenth of a second's pushes, so the flood never holds up the REST side.
    if (!m_connected) m_floodSent = due;
    // With 250 sent and 300 due at a rate of 200, the count jumps to 280 and 20 pushes go out; the
    // other 30 are skipped. The minimum of 1 keeps rates below 10 working.
    m_floodSent = qMax(m_floodSent, due - qMax(1, m_floodRate / 10));
    if (!m_connected) return;
    QList<TSimDevice *> devices;
    for (TSimDevice &d : m_data.Devices()) {
        if (d.onlineStatus == 0) continue;
        for (const TSimSlave &s : d.slaves)
            for (const TSimPoint &p : s.points)
                if (p.changes && p.type != 1 && !devices.contains(&d)) devices.append(&d);
    }
    if (devices.isEmpty()) return;
    for (; m_floodSent < due; ++m_floodSent) {
        // m_floodNext carries over between ticks, so the turn goes on where the last tick stopped.
        TSimDevice &dev = *devices[m_floodNext++ % devices.size()];
        for (TSimSlave &s : dev.slaves) {
            auto p = std::find_if(s.points.begin(), s.points.end(), [](const TSimPoint &p) { return p.changes && p.type != 1; });
            if (p == s.points.end()) continue;
            p->value = QString::number(QDateTime::currentMSecsSinceEpoch());
            PushPoints(dev, {{&s, &*p}});
            // One push per turn: later slaves of the device are not looked at once a number was
            // found.
            break;
        }
    }
}

void TPushService::FlapTick() {
    QList<TSimDevice *> flapping;
    for (TSimDevice &d : m_data.Devices())
        if (d.flaps) flapping.append(&d);
    if (flapping.isEmpty()) return;
    // One device switches per tick, so with three flapping devices each changes state every 21
    // seconds.
    TSimDevice *d = flapping[m_flapNext++ % flapping.size()];
    d->onlineStatus = d->onlineStatus ? 0 : 1;
    Publish(QStringLiteral("zeq/dev/%1/status").arg(d->id),
            QJsonDocument(QJsonObject{{QStringLiteral("deviceId"), d->id}, {QStringLiteral("onlineStatus"), d->onlineStatus}})
                .toJson(QJsonDocument::Compact));
}

void TPushService::HandleSetRequest(const QString &topic, const QByteArray &payload) {
    const TSetOutcome o = ApplySetRequest(m_data, topic, payload);
    if (!o.answer) return;
    Q_EMIT OnLogLine(QStringLiteral("set request from %1 for %2: %3")
                         .arg(o.account, o.devId, o.reply.value(QStringLiteral("message")).toString()));
    Publish(QStringLiteral("zeq/user/%1/reply/%2").arg(o.account, o.devId),
            QJsonDocument(o.reply).toJson(QJsonDocument::Compact));
    // The answer goes out before the new value. For a point without `changes` this is the only
    // push of that value, as the timed pushes pass it over.
    if (!o.changed) return;
    TSimDevice *dev = m_data.FindDevice(o.devId);
    // Relies on o.changed being set only when the device and the point exist.
    const TSimPoint *p = TCloudData::FindPoint(*dev, o.slaveIndex, o.pointId);
    for (const TSimSlave &s : dev->slaves)
        if (s.index == o.slaveIndex) {
            PushPoints(*dev, {{&s, p}});
            break;
        }
}
