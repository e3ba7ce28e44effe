/*
 * Keeps one MQTT session to a broker running on its own thread and reports what happens there
 * through the handler table. Init sets the target, Connect builds the mosquitto handle and starts
 * Run, and Run connects, drives the library's loop and retries with growing pauses until it is
 * stopped or gives up. Callbacks made inside that loop record acceptance, refusal and
 * acknowledgements. m_apiMutex orders the calls that start and stop a session; m_mutex guards the
 * device set, the pending requests and the accepted flag, which the caller's threads share with
 * the network thread.
 */
#include "push_client.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>
#include <netdb.h>
#include <random>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include "topics.h"

namespace zeqcloud {

namespace {

constexpr int kKeepAliveSeconds = 30;
constexpr int kFirstPauseSeconds = 1;
constexpr int kLongestPauseSeconds = 30;
constexpr int kLoopTimeoutMs = 200;
constexpr int kConnectTimeoutSeconds = 30;  // TCP, TLS and the broker's answer together
constexpr int kQos = 1;
constexpr const char *kSystemCaPath = "/etc/ssl/certs";

void libraryInit() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// A broker drops an existing session when another client connects under the same id, so each
// handle gets 12 random hex digits. With the prefix that makes 18 characters, within the 23 that
// an MQTT 3.1.1 broker must accept.
std::string makeClientId() {
    std::random_device rd;
    static const char hex[] = "0123456789abcdef";
    std::string id = "zeqio-";
    for (int i = 0; i < 12; ++i) id += hex[rd() & 0xF];
    return id;
}

// Zeroes the characters before clearing, because clear() alone sets the length and may leave the
// old bytes in the buffer.
void wipe(std::string &s) {
    // volatile so the compiler keeps the stores to memory about to be freed
    volatile char *p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

std::string endpoint(const std::string &host, int port) { return host + ":" + std::to_string(port); }

// The address families `host` resolves to, in the resolver's order.
std::vector<int> familiesOf(const std::string &host) {
    std::vector<int> families;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A failed lookup gives an empty list. Run then takes the plain connect, whose own error is
    // what gets reported.
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return families;
    for (addrinfo *a = found; a; a = a->ai_next)
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            std::find(families.begin(), families.end(), a->ai_family) == families.end())
            families.push_back(a->ai_family);
    ::freeaddrinfo(found);
    return families;
}

// libmosquitto's asynchronous connect takes the name's first address and
// waits there; a local address of one family makes it pass over the others
// (it skips an address whose socket cannot be bound) and take the first of
// that family. The host name itself still goes to TLS, which checks it.
const char *anyAddressOf(int family) { return family == AF_INET6 ? "::" : "0.0.0.0"; }

const char *familyName(int family) { return family == AF_INET6 ? "IPv6" : "IPv4"; }

// A failure before any TCP connection: another address may still answer.
bool noTcpConnection(int rc, int err) {
    // errno means something only together with MOSQ_ERR_ERRNO; beside another code it may be left
    // over from an earlier call.
    return rc == MOSQ_ERR_ERRNO && (err == ENOTCONN || err == ECONNREFUSED || err == EHOSTUNREACH ||
                                    err == ENETUNREACH || err == ETIMEDOUT || err == EADDRNOTAVAIL);
}

}  // namespace

TPushClient::TPushClient(const THandlerTable &handlers) : m_handlers(handlers) {}

// The thread must be joined before the members go: Run uses them to its end, and destroying a
// joinable std::thread terminates the process.
TPushClient::~TPushClient() {
    std::lock_guard api(m_apiMutex);
    StopSession();
}

// The old session, devices and host are dropped before the arguments are checked, so after a false
// return Connect fails until a valid Init.
bool TPushClient::Init(const std::string &host, int port, int security) {
    std::lock_guard api(m_apiMutex);
    StopSession();
    {
        std::lock_guard lock(m_mutex);
        m_devices.clear();
    }
    m_host.clear();
    m_security = -1;
    // The library takes the host as a C string, so a NUL inside would cut the name short without
    // notice.
    if (host.empty() || host.find('\0') != std::string::npos) return false;
    if (port < 1 || port > 65535) return false;
    if (security != ZEQ_SECURITY_PLAIN && security != ZEQ_SECURITY_TLS) return false;
    m_host = host;
    m_port = port;
    m_security = security;
    return true;
}

// Read by the next Connect; a session already running keeps the TLS setup it started with.
void TPushClient::SetCaFile(const std::string &path) {
    std::lock_guard api(m_apiMutex);
    m_caFile = path;
}

bool TPushClient::Connect(const std::string &user, const std::string &password) {
    std::lock_guard api(m_apiMutex);
    // These refusals come before StopSession, so a call with an empty user leaves a running
    // session alone.
    if (m_host.empty() || user.empty()) return false;
    StopSession();
    libraryInit();

    // True asks for a clean session, which is why OnConnectCb has to subscribe again each time.
    // The last argument comes back as self in the callbacks.
    m_mosq = mosquitto_new(makeClientId().c_str(), true, this);
    if (!m_mosq) return false;
    // Run drives the loop itself while Subscribe, Unsubscribe and PublishSet use the handle from
    // other threads, so the library must be told to expect threads.
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_connect_callback_set(m_mosq, &TPushClient::OnConnectCb);
    mosquitto_disconnect_callback_set(m_mosq, &TPushClient::OnDisconnectCb);
    mosquitto_subscribe_callback_set(m_mosq, &TPushClient::OnSubscribeCb);
    mosquitto_unsubscribe_callback_set(m_mosq, &TPushClient::OnUnsubscribeCb);
    mosquitto_publish_callback_set(m_mosq, &TPushClient::OnPublishCb);
    mosquitto_message_callback_set(m_mosq, &TPushClient::OnMessageCb);
    mosquitto_log_callback_set(m_mosq, &TPushClient::OnLogCb);

    // Written while no network thread exists, so Run and the callbacks can read them without a
    // lock.
    m_account = user;
    m_secret = password;
    m_setupError.clear();
    mosquitto_username_pw_set(m_mosq, user.c_str(), password.c_str());

    if (m_security == ZEQ_SECURITY_TLS) {
        mosquitto_int_option(m_mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        struct stat st {};
        const char *capath = ::stat(kSystemCaPath, &st) == 0 ? kSystemCaPath : nullptr;
        const char *cafile = m_caFile.empty() ? nullptr : m_caFile.c_str();
        // A failure here does not fail Connect. The text is kept in m_setupError, and Run reports
        // it through ConnAck and ends before any connection attempt.
        const int rc = mosquitto_tls_set(m_mosq, cafile, capath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            m_setupError = cafile ? "the CA file " + m_caFile + " cannot be read" : "TLS cannot be set up";
        else
            mosquitto_tls_insecure_set(m_mosq, false);
    }

    // Cleared only after StopSession has joined the previous thread and before the new one starts,
    // or the new thread would end at once.
    m_stop = false;
    m_thread = std::thread(&TPushClient::Run, this);
    return true;
}

// Unlike the StopSession inside Connect, this also forgets the devices, so a later Connect starts
// with no device subscriptions.
void TPushClient::Disconnect() {
    std::lock_guard api(m_apiMutex);
    StopSession();
    std::lock_guard lock(m_mutex);
    m_devices.clear();
}

// The caller holds m_apiMutex and must not be the network thread, which cannot join itself. The
// join comes before mosquitto_destroy because Run uses the handle up to its last step.
void TPushClient::StopSession() {
    if (m_thread.joinable()) {
        {
            // Setting the flag under m_waitMutex keeps it from falling between WaitOrStop's test
            // and its sleep. Otherwise the notification could be lost and the join would last the
            // whole pause, up to 30 s.
            std::lock_guard w(m_waitMutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    if (m_mosq) {
        mosquitto_destroy(m_mosq);
        m_mosq = nullptr;
    }
    {
        std::lock_guard lock(m_mutex);
        m_accepted = false;
        m_pending.clear();
    }
    // Discards a leftover library line so that it cannot appear in the next session's report. The
    // password is wiped only now because Scrub needs it while the thread runs.
    LastLibraryError();
    wipe(m_secret);
}

// True means a stop was requested, false that the whole pause passed. The predicate also catches a
// stop made before the wait began and ignores spurious wakes.
bool TPushClient::WaitOrStop(int seconds) {
    std::unique_lock w(m_waitMutex);
    return m_wake.wait_for(w, std::chrono::seconds(seconds), [this] { return m_stop.load(); });
}

void TPushClient::Run() {
    int pause = kFirstPauseSeconds;
    const std::string where = endpoint(m_host, m_port);
    // A name of several families (localhost: ::1 and 127.0.0.1) is tried in
    // each before an attempt counts as failed.
    std::vector<int> families;
    size_t familyAt = 0;
    while (!m_stop) {
        // Resolved only at the start of a round, so familyAt keeps indexing the list it was
        // counted against, while each new round picks up changed addresses.
        if (familyAt == 0) families = familiesOf(m_host);
        m_refused = false;
        m_giveUp = false;
        if (!m_setupError.empty()) {
            m_handlers.ConnAck(ZEQ_CONN_TLS_FAILED, m_setupError);
            m_handlers.Log(ZEQ_LOG_ERROR, m_setupError);
            break;
        }
        if (m_security == ZEQ_SECURITY_PLAIN)
            m_handlers.Log(ZEQ_LOG_WARNING, "connecting to " + where + " unencrypted");
        else
            m_handlers.Log(ZEQ_LOG_INFO, "connecting to " + where + " over TLS");

        // With no family or just one there is nothing to choose, so the ordinary connect is used
        // and families is not indexed when empty.
        const int rc = families.size() > 1 ? mosquitto_connect_bind_async(m_mosq, m_host.c_str(), m_port, kKeepAliveSeconds,
                                                                          anyAddressOf(families[familyAt]))
                                           : mosquitto_connect_async(m_mosq, m_host.c_str(), m_port, kKeepAliveSeconds);
        // Saved at once, before another call can overwrite errno.
        const int err = errno;
        int failRc = rc, failErr = err;
        bool wasAccepted = false;
        if (rc == MOSQ_ERR_SUCCESS) {
            int loopRc = MOSQ_ERR_SUCCESS;
            int loopErr = 0;
            const auto started = std::chrono::steady_clock::now();
            // Each turn waits at most about 200 ms for traffic, which bounds how long a stop
            // request goes unnoticed here.
            while (!m_stop && loopRc == MOSQ_ERR_SUCCESS) {
                loopRc = mosquitto_loop(m_mosq, kLoopTimeoutMs, 1);
                loopErr = errno;
                // The check applies only until the broker has answered; without that condition a
                // healthy connection would be ended after 30 s.
                if (loopRc == MOSQ_ERR_SUCCESS && !IsAccepted() && !m_refused)
                    loopErr = PendingConnectError(started, &loopRc);
            }
            {
                // Acceptance is read and cleared in one locked step, so from here on Subscribe
                // answers ZEQ_ERR_NOT_CONNECTED instead of sending on a dead connection.
                std::lock_guard lock(m_mutex);
                wasAccepted = m_accepted;
                m_accepted = false;
                m_pending.clear();
            }
            if (m_stop) {
                if (wasAccepted) {
                    // Say goodbye so the broker drops the session at once.
                    mosquitto_disconnect(m_mosq);
                    // Gives the goodbye up to five turns of 100 ms to leave, about half a second,
                    // and ends early once the loop reports the connection closed.
                    for (int i = 0; i < 5 && mosquitto_loop(m_mosq, 100, 1) == MOSQ_ERR_SUCCESS; ++i) {
                    }
                }
                break;
            }
            if (wasAccepted)
                m_handlers.ConnAck(ZEQ_CONN_LOST, "connection to " + where + " lost: " +
                                                      std::string(mosquitto_strerror(loopRc)));
            failRc = loopRc;
            failErr = loopErr;
        }
        // A refusal was already reported by OnConnectCb and a lost connection just above, so only
        // attempts that got no answer are reported here.
        if (!wasAccepted && !m_refused) {
            // With IPv6 and IPv4 found, a refusal at familyAt 0 passes the test 1 < 2 and moves on
            // to IPv4. A second one fails 2 < 2 and is reported.
            if (noTcpConnection(failRc, failErr) && familyAt + 1 < families.size()) {
                m_handlers.Log(ZEQ_LOG_INFO, std::string("no ") + familyName(families[familyAt]) + " connection to " +
                                                 where + ", trying its " + familyName(families[familyAt + 1]) +
                                                 " address");
                // Drops the line left by this family, which would otherwise be appended to the
                // next one's failure report.
                LastLibraryError();
                ++familyAt;
                continue;
            }
            ReportTransportFailure(failRc, failErr);
        }
        familyAt = 0;
        // The thread ends here, but the handle stays until the next StopSession. Subscribe
        // meanwhile still records devices and returns ZEQ_ERR_NOT_CONNECTED.
        if (m_giveUp) {
            m_handlers.Log(ZEQ_LOG_ERROR, "not retrying until the next connect");
            break;
        }
        // Only an accepted connection resets the pause; merely reaching a broker that refuses
        // keeps it growing.
        if (wasAccepted) pause = kFirstPauseSeconds;
        m_handlers.Log(ZEQ_LOG_INFO, "retrying in " + std::to_string(pause) + " s");
        if (WaitOrStop(pause)) break;
        // Repeated failures wait 1, 2, 4, 8 and 16 s, then 30 s each time, since 32 would pass the
        // limit.
        pause = std::min(pause * 2, kLongestPauseSeconds);
    }
}

bool TPushClient::IsAccepted() {
    std::lock_guard lock(m_mutex);
    return m_accepted;
}

// Returns 0 and leaves *rc alone while waiting may go on. Otherwise it sets *rc to an error, which
// ends Run's inner loop, and returns the errno value to report with it.
int TPushClient::PendingConnectError(std::chrono::steady_clock::time_point started, int *rc) {
    // While TLS waits for the TCP connect, libmosquitto keeps polling a socket
    // whose connect already failed; look at the socket's own error instead.
    // Such a socket polls as ready but has no peer (its error was already
    // taken by the failed TLS write).
    const int sock = mosquitto_socket(m_mosq);
    if (sock >= 0) {
        pollfd p{sock, POLLOUT, 0};
        sockaddr_storage peer{};
        socklen_t len = sizeof peer;
        if (::poll(&p, 1, 0) == 1 && ::getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &len) != 0 &&
            errno == ENOTCONN) {
            *rc = MOSQ_ERR_ERRNO;
            return ENOTCONN;
        }
    }
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(kConnectTimeoutSeconds)) {
        *rc = MOSQ_ERR_ERRNO;
        return ETIMEDOUT;
    }
    return 0;
}

// Sets m_giveUp when retrying is pointless, so Run must test that flag after this call.
void TPushClient::ReportTransportFailure(int rc, int err) {
    const std::string where = endpoint(m_host, m_port);
    const std::string detail = LastLibraryError();
    // No TCP connection is never a TLS failure, whatever the library said
    // last (a lost connection leaves its own TLS read error behind).
    const bool noTcp = noTcpConnection(rc, err);
    const bool tls = m_security == ZEQ_SECURITY_TLS && !noTcp &&
                     (rc == MOSQ_ERR_TLS || (rc == MOSQ_ERR_ERRNO && err == EPROTO) ||
                      detail.find("SSL") != std::string::npos);
    std::string text;
    if (tls) {
        text = "TLS with " + where + " failed";
        // A certificate that does not verify will not start to by retrying.
        if (detail.find("certificate verify failed") != std::string::npos) {
            text += ": the broker's certificate is not trusted or does not name " + m_host;
            m_giveUp = true;
        }
    } else {
        text = "cannot reach " + where;
    }
    // ENOTCONN gets its own wording because PendingConnectError uses it for any failed TCP
    // connect, and the system's text would not explain that.
    if (rc == MOSQ_ERR_ERRNO && err == ENOTCONN) text += " (no TCP connection: refused or no route)";
    else if (rc == MOSQ_ERR_ERRNO && err != 0) text += " (" + std::string(std::strerror(err)) + ")";
    else if (rc != MOSQ_ERR_SUCCESS) text += " (" + std::string(mosquitto_strerror(rc)) + ")";
    if (!detail.empty()) text += "; " + detail;
    // The library's line is foreign text, so the password is masked before either handler sees it.
    text = Scrub(text);
    m_handlers.ConnAck(tls ? ZEQ_CONN_TLS_FAILED : ZEQ_CONN_UNREACHABLE, text);
    m_handlers.Log(ZEQ_LOG_ERROR, text);
}

// Takes the line and empties the store, so each one is reported at most once. The explicit clear
// is needed because a moved-from string has unspecified contents.
std::string TPushClient::LastLibraryError() {
    std::lock_guard lock(m_logMutex);
    std::string s = std::move(m_lastLibraryError);
    m_lastLibraryError.clear();
    return s;
}

std::string TPushClient::Scrub(std::string text) const {
    // An empty search text would match at every position, so without a password the text is
    // returned as it is.
    if (m_secret.size() < 1) return text;
    // The search resumes behind the three stars just written. With the password "*" it would
    // otherwise keep finding its own replacement and never end.
    for (size_t at = text.find(m_secret); at != std::string::npos; at = text.find(m_secret, at + 3))
        text.replace(at, m_secret.size(), "***");
    return text;
}

// The caller holds m_mutex across both the send and the entry in m_pending. OnSubscribeCb needs
// the same mutex in TakePending, so even a very fast answer finds its entry. Returns the message
// id or a ZEQ_ERR code; an empty topicB means a single topic.
int TPushClient::SubscribeLocked(const std::string &function, const std::string &target, const std::string &topicA,
                                 const std::string &topicB) {
    char *topics[2] = {const_cast<char *>(topicA.c_str()), const_cast<char *>(topicB.c_str())};
    const int count = topicB.empty() ? 1 : 2;
    int mid = 0;
    const int rc = mosquitto_subscribe_multiple(m_mosq, &mid, count, topics, kQos, 0, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return rc == MOSQ_ERR_NO_CONN ? ZEQ_ERR_NOT_CONNECTED : ZEQ_ERR_SEND;
    m_pending[mid] = TPending{function, target};
    return mid;
}

int TPushClient::Subscribe(const std::string &devId) {
    if (!IsTopicLevel(devId)) return ZEQ_ERR_INVALID;
    std::lock_guard lock(m_mutex);
    if (!m_mosq) return ZEQ_ERR_NOT_INITIALISED;
    // Recorded before the connection is checked, so even after ZEQ_ERR_NOT_CONNECTED the device is
    // subscribed once a connection is accepted.
    m_devices.insert(devId);
    if (!m_accepted) return ZEQ_ERR_NOT_CONNECTED;
    return SubscribeLocked("ZEQ_SubscribeDevParsed", devId, DataTopic(devId), StatusTopic(devId));
}

int TPushClient::Unsubscribe(const std::string &devId) {
    if (!IsTopicLevel(devId)) return ZEQ_ERR_INVALID;
    std::lock_guard lock(m_mutex);
    if (!m_mosq) return ZEQ_ERR_NOT_INITIALISED;
    // Erased even while offline, so OnConnectCb does not bring the subscription back on the next
    // connection.
    m_devices.erase(devId);
    if (!m_accepted) return ZEQ_ERR_NOT_CONNECTED;
    const std::string a = DataTopic(devId), b = StatusTopic(devId);
    char *topics[2] = {const_cast<char *>(a.c_str()), const_cast<char *>(b.c_str())};
    int mid = 0;
    const int rc = mosquitto_unsubscribe_multiple(m_mosq, &mid, 2, topics, nullptr);
    if (rc != MOSQ_ERR_SUCCESS) return rc == MOSQ_ERR_NO_CONN ? ZEQ_ERR_NOT_CONNECTED : ZEQ_ERR_SEND;
    m_pending[mid] = TPending{"ZEQ_UnSubscribeDevParsed", devId};
    return mid;
}

int TPushClient::PublishSet(const std::string &devId, const std::string &slaveIndex, const std::string &pointId,
                            const std::string &value) {
    // The account becomes part of the topic as well, so it must pass the same test as the device
    // id.
    if (!IsTopicLevel(devId) || !IsTopicLevel(m_account)) return ZEQ_ERR_INVALID;
    std::lock_guard lock(m_mutex);
    if (!m_mosq) return ZEQ_ERR_NOT_INITIALISED;
    if (!m_accepted) return ZEQ_ERR_NOT_CONNECTED;
    // The counter moves on with each attempt, so a request whose send fails does not share its
    // number with the next one.
    const std::string payload = SetRequestJson(++m_requestCounter, slaveIndex, pointId, value);
    int mid = 0;
    const int rc = mosquitto_publish(m_mosq, &mid, SetTopic(devId, m_account).c_str(), int(payload.size()), payload.data(),
                                     kQos, false);
    if (rc != MOSQ_ERR_SUCCESS) return rc == MOSQ_ERR_NO_CONN ? ZEQ_ERR_NOT_CONNECTED : ZEQ_ERR_SEND;
    return mid;
}

void TPushClient::OnConnectCb(mosquitto *, void *self, int rc) {
    auto *c = static_cast<TPushClient *>(self);
    if (rc != 0) {
        // MQTT codes 1, 2, 4 and 5 mean protocol version, client id, credentials and
        // authorisation, which a retry does not change. Code 3, server unavailable, may pass, so
        // Run keeps trying.
        c->m_refused = true;
        // A refused account or client will be refused again.
        if (rc == 1 || rc == 2 || rc == 4 || rc == 5) c->m_giveUp = true;
        c->m_handlers.ConnAck(rc, mosquitto_connack_string(rc));
        return;
    }
    // Called before m_mutex is taken, so the handler may call Subscribe: the device is recorded,
    // the call returns ZEQ_ERR_NOT_CONNECTED, and the loop below subscribes it.
    c->m_handlers.ConnAck(0, mosquitto_connack_string(0));
    c->LastLibraryError();
    std::lock_guard lock(c->m_mutex);
    // Set under the same lock as the subscriptions below, so a device added by another thread is
    // either picked up by the loop or subscribes itself, not both.
    c->m_accepted = true;
    // A clean session starts with no subscriptions: bring back the ones the
    // program still holds, and the answers to our own set requests.
    if (IsTopicLevel(c->m_account))
        c->SubscribeLocked("ZEQ_Connect", c->m_account, ReplyFilter(c->m_account), std::string());
    for (const std::string &dev : c->m_devices)
        c->SubscribeLocked("ZEQ_SubscribeDevParsed", dev, DataTopic(dev), StatusTopic(dev));
}

void TPushClient::OnDisconnectCb(mosquitto *, void *self, int) {
    auto *c = static_cast<TPushClient *>(self);
    std::lock_guard lock(c->m_mutex);
    // Requests not answered yet will not be answered on this connection.
    c->m_pending.clear();
}

// The entry is moved out and erased under the lock, so the caller can run its handler with m_mutex
// free. An unknown id gives false, and that acknowledgement is dropped.
bool TPushClient::TakePending(int mid, TPending &out) {
    std::lock_guard lock(m_mutex);
    auto it = m_pending.find(mid);
    if (it == m_pending.end()) return false;
    out = std::move(it->second);
    m_pending.erase(it);
    return true;
}

void TPushClient::OnSubscribeCb(mosquitto *, void *self, int mid, int count, const int *granted) {
    auto *c = static_cast<TPushClient *>(self);
    TPending p;
    if (!c->TakePending(mid, p)) return;
    std::string results;
    // Codes follow the order of the topics, data before status: 1 granted and then a failure (128)
    // becomes "1,128".
    for (int i = 0; i < count; ++i) {
        if (i) results += ',';
        results += std::to_string(granted[i]);
    }
    c->m_handlers.SubscribeAck(mid, p.function, p.target, results);
}

void TPushClient::OnUnsubscribeCb(mosquitto *, void *self, int mid) {
    auto *c = static_cast<TPushClient *>(self);
    TPending p;
    if (!c->TakePending(mid, p)) return;
    c->m_handlers.UnsubscribeAck(mid, p.function, p.target);
}

void TPushClient::OnPublishCb(mosquitto *, void *self, int mid) {
    static_cast<TPushClient *>(self)->m_handlers.PubAck(mid);
}

void TPushClient::OnMessageCb(mosquitto *, void *self, const mosquitto_message *msg) {
    auto *c = static_cast<TPushClient *>(self);
    if (!msg || !msg->topic) return;
    // The payload is raw bytes with a length and no terminator, and an empty message may carry a
    // null pointer, which becomes an empty view.
    const std::string_view payload(static_cast<const char *>(msg->payload), msg->payload ? size_t(msg->payloadlen) : 0);
    c->m_handlers.DeliverMessage(c->m_account, msg->mid, msg->topic, payload);
}

void TPushClient::OnLogCb(mosquitto *, void *self, int level, const char *text) {
    // Called on whichever thread is inside the library; keep the line for the
    // network thread to report, never call a handler from here.
    if (!(level & (MOSQ_LOG_ERR | MOSQ_LOG_WARNING)) || !text) return;
    auto *c = static_cast<TPushClient *>(self);
    // A mutex of its own is needed because the library can log during calls made with m_mutex
    // held, as in SubscribeLocked; locking m_mutex here would then deadlock.
    std::lock_guard lock(c->m_logMutex);
    c->m_lastLibraryError = text;
}

}  // namespace zeqcloud
