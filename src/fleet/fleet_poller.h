#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <optional>

#include "fleet/fleet_requests.h"
#include "fleet/fleet_schedule.h"
#include "fleet/fleet_status.h"
#include "fleet/fleet_target.h"
#include "link/tcp_link.h"

// One controller of the fleet on a network link of its own (the same link
// the main window talks through, without a console), with its own queue and
// one request in flight. Nothing here touches the main window's link, queue
// or process state, so a silent controller only ever delays itself.
class TFleetPoller : public QObject {
    Q_OBJECT
public:
    // The least pause between two rounds: a repeated answer of the last
    // request of one round never meets the first request of the next.
    static constexpr int RoundGapMs = 100;
    // Time-outs in a row on one connection before it is made anew.
    static constexpr int TimeoutsBeforeReconnect = 3;
    // A line that repeats answers: the pause after each answer grows to
    // cover the repeats, up to this.
    static constexpr int FirstGuardMs = 60;
    static constexpr int MaxGuardMs = 100;
    // The pause after each answer before the next request (0 on a clean line).
    int guardMs() const { return m_guardMs; }

    explicit TFleetPoller(const TFleetTarget &target, QObject *parent = nullptr);
    ~TFleetPoller() override;

    const TFleetTarget &target() const { return m_target; }
    const TFleetStatus &status() const { return m_status; }

    // How long a request (and a connection attempt) may wait for its answer.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // The time from one round of reads to the next; applies from the next round.
    void setIntervalMs(int ms);
    // Connects; identity and rounds follow, one round an interval.
    void start();
    // Closes the connection and drops what is queued; nothing runs until start().
    void stop();

    enum TWriteResult {
        WriteConfirmed,     // the controller answered the write
        WriteNotConfirmed,  // sent, but no answer: it may have switched
        WriteRefused,       // answered with an exception (the reason names it)
        WriteNotSent,       // the connection went before it was sent
    };
    enum TWriteOutcome {
        WriteQueued,
        WriteNotOnline,     // status().lastError says why
        WriteNoSuchOutput,
        WriteNotRead,       // the outputs were not read: what is there to switch from?
        WriteChanged,       // the output is no longer in the state the operator saw
        WriteBusy,
    };
    // Switches DO-n to `on`. With `seenOn`, only while the output still shows
    // that state (the one the operator was asked about). The answer settles
    // it (outputWritten).
    TWriteOutcome writeOutput(int n, bool on, std::optional<bool> seenOn = std::nullopt);

    // The pause before the next connection attempt while there is none.
    int retryPauseMs() const { return m_schedule.retryPauseMs(); }
    bool busy() const { return m_inFlight.has_value() || !m_queue.isEmpty(); }
    bool isConnected() const { return m_link.isConnected(); }

Q_SIGNALS:
    void changed();
    // A polled point changed state since it was last read (not the first reading).
    void pointChanged(bool output, int n, bool on);
    // A DO write ended (a TWriteResult), with what was seen when it was not confirmed.
    void outputWritten(int n, bool on, int result, const QString &reason);
    // On line again, or off line with the reason.
    void onlineChanged(bool online, const QString &reason);

private:
    void connectNow();
    void onConnected();
    void onLinkLost();
    void onConnectTimeout();
    void sendNext();
    // Nothing in flight and nothing queued: a round ended, or the identity.
    void settle();
    // Starts the next round when it is due and the connection is free, or
    // sets the timer for it.
    void planRound();
    void startRound();
    void onAnswerTimeout();
    void onAnswer(const TrModbusRtuRcv &rcv);
    void onDropped(const TAnswerAssembler::TEvent &event);
    void apply(const TFleetRequest &req, const TrModbusRtuRcv &rcv);
    void applyWrite(const TFleetRequest &req, const TrModbusRtuRcv &rcv);
    // The round's readings go to a stage and are shown when the round ended
    // clean: a round in which an answer may have been another's shows nothing.
    TFleetStatus &readings() { return m_staging ? m_stage : m_status; }
    void roundDone();
    void commit();
    void dropStage();
    // The controller stopped answering: its readings go stale.
    void goOffline(const QString &reason);
    void goOnline();
    // Ends the connection, our own doing: no failure to count.
    void closeLink();
    void endWrites(const QString &reason);

    TFleetTarget m_target;
    TFleetStatus m_status;
    TTcpLink m_link;
    QTimer m_timeout;
    QTimer m_connectTimeout;
    QTimer m_retry;
    QTimer m_roundTimer;
    QTimer m_guard;
    QTimer m_commit;
    TFleetStatus m_stage;
    bool m_staging = false;
    bool m_suspect = false;
    int m_guardMs = 0;
    TFleetSchedule m_schedule;
    QList<TFleetRequest> m_queue;
    std::optional<TFleetRequest> m_inFlight;
    TFleetAnalogBlocks m_blocks;
    std::optional<int> m_otherAddress;  // seen answering while the request waited
    int m_timeoutMs = 1000;
    int m_timeoutsInRow = 0;
    bool m_identified = false;
    bool m_running = false;
    bool m_closing = false;
    bool m_roundNow = false;  // identity or ping answered: the round starts at once
};
