#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "handler_table.h"

struct mosquitto;
struct mosquitto_message;

namespace zeqcloud {

// One MQTT session to the push broker, run by a network thread of its own
// that connects, reconnects with growing pauses and calls the handlers.
class TPushClient {
public:
    explicit TPushClient(const THandlerTable &handlers);
    ~TPushClient();
    TPushClient(const TPushClient &) = delete;
    TPushClient &operator=(const TPushClient &) = delete;

    bool Init(const std::string &host, int port, int security);
    bool Connect(const std::string &user, const std::string &password);
    void SetCaFile(const std::string &path);
    void Disconnect();

    int Subscribe(const std::string &devId);
    int Unsubscribe(const std::string &devId);
    int PublishSet(const std::string &devId, const std::string &slaveIndex, const std::string &pointId,
                   const std::string &value);

private:
    struct TPending {
        std::string function;
        std::string target;
    };

    void StopSession();
    void Run();
    bool WaitOrStop(int seconds);
    void ReportTransportFailure(int rc, int err);
    bool IsAccepted();
    int PendingConnectError(std::chrono::steady_clock::time_point started, int *rc);
    int SubscribeLocked(const std::string &function, const std::string &target, const std::string &topicA,
                        const std::string &topicB);
    std::string LastLibraryError();
    std::string Scrub(std::string text) const;
    // Takes the request the broker acknowledged as `mid` out of the pending
    // ones; false when it is not ours (or was dropped with its connection).
    bool TakePending(int mid, TPending &out);

    static void OnConnectCb(mosquitto *, void *self, int rc);
    static void OnDisconnectCb(mosquitto *, void *self, int rc);
    static void OnSubscribeCb(mosquitto *, void *self, int mid, int count, const int *granted);
    static void OnUnsubscribeCb(mosquitto *, void *self, int mid);
    static void OnPublishCb(mosquitto *, void *self, int mid);
    static void OnMessageCb(mosquitto *, void *self, const mosquitto_message *msg);
    static void OnLogCb(mosquitto *, void *self, int level, const char *text);

    const THandlerTable &m_handlers;
    std::mutex m_apiMutex;  // serialises Init, Connect and Disconnect

    // Settings of the next session.
    std::string m_host;
    int m_port = 0;
    int m_security = -1;
    std::string m_caFile;
    std::string m_account;
    std::string m_secret;  // only to keep it out of log lines; wiped with the session

    mosquitto *m_mosq = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    std::string m_setupError;

    // Shared between the network thread and callers.
    std::mutex m_mutex;
    bool m_accepted = false;
    std::set<std::string> m_devices;
    std::map<int, TPending> m_pending;
    std::mutex m_logMutex;  // apart: the library logs from inside calls made under m_mutex
    std::string m_lastLibraryError;
    int m_requestCounter = 0;

    // Network thread only.
    bool m_refused = false;
    bool m_giveUp = false;
};

}  // namespace zeqcloud
