#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

#include "fleet/fleet_connection.h"
#include "fleet/fleet_requests.h"
#include "fleet/fleet_schedule.h"
#include "fleet/fleet_status.h"
#include "fleet/fleet_target.h"

// One controller of the fleet, with its own queue and its own rounds, on a
// connection of its own (the same link the main window talks through,
// without a console) or on one it shares with the other unit ids behind a
// Modbus TCP gateway. Nothing here touches the main window's link, queue or
// process state, so a silent controller only ever delays its own connection,
// and on a shared one only by its own requests' time-outs.
class TFleetPoller : public QObject {
    Q_OBJECT
public:
    // Time-outs in a row on one connection, with no answer between them from
    // anyone on it, before it is made anew.
    static constexpr int TimeoutsBeforeReconnect = 3;

    // Without a connection given, the controller has one of its own.
    explicit TFleetPoller(const TFleetTarget &target, std::shared_ptr<TFleetConnection> connection = nullptr,
                          QObject *parent = nullptr);
    ~TFleetPoller() override;

    const TFleetTarget &target() const { return m_target; }
    const std::shared_ptr<TFleetConnection> &connection() const { return m_connection; }
    const TFleetStatus &status() const { return m_status; }

    // How long a request (and a connection attempt) may wait for its answer.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // The time from one round of reads to the next; applies from the next round.
    void setIntervalMs(int ms);
    // Takes its place on the connection (made unless it stands); identity
    // and rounds follow, one round an interval.
    void start();
    // Drops what is queued and leaves the connection, which closes when no
    // one else is on it; nothing runs until start().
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
    int retryPauseMs() const { return m_connection->retryPauseMs(); }
    bool busy() const { return m_inFlight.has_value() || !m_queue.isEmpty(); }
    bool isConnected() const { return m_connection->isConnected(); }

Q_SIGNALS:
    void changed();
    // A polled point changed state since it was last read (not the first reading).
    void pointChanged(bool output, int n, bool on);
    // A DO write ended (a TWriteResult), with what was seen when it was not confirmed.
    void outputWritten(int n, bool on, int result, const QString &reason);
    // On line again, or off line with the reason.
    void onlineChanged(bool online, const QString &reason);

private:
    friend class TFleetConnection;
    // What the connection tells its members.
    // The connection is up (made, or standing when this one joined).
    void lineUp();
    // It went away, or the attempt failed (`attemptTimedOut`: it was not made in time).
    void lineDown(const QString &reason, bool attemptTimedOut);
    // It is made anew after time-outs in a row: what was queued is void.
    void lineRenewed(const QString &reason);
    // The line is free and it is this controller's turn: its next request, if any.
    std::optional<QByteArray> takeRequest();
    // Off line, its probe may wait on a shared connection for the others'
    // requests, up to an interval: a unit id that stays silent then costs
    // the others at most one time-out an interval, and is still probed.
    bool mayWait() const;
    void answered(const TrModbusRtuRcv &rcv);
    void timedOut();
    // Bytes that answered nothing, seen while this controller was asked or after.
    void dropped(const TAnswerAssembler::TEvent &event);
    // Answers taken under the line's shorter silence may be another request's.
    void suspect();

    void sendNext();
    // Nothing in flight and nothing queued: a round ended, or the identity.
    void settle();
    // Starts the next round when it is due and the connection is free, or
    // sets the timer for it.
    void planRound();
    void startRound();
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
    // Queue, request in flight and round are void; the identity is read again.
    void forgetRequests();
    void endWrites(const QString &reason);

    TFleetTarget m_target;
    TFleetStatus m_status;
    std::shared_ptr<TFleetConnection> m_connection;
    QTimer m_roundTimer;
    TFleetStatus m_stage;
    bool m_staging = false;
    bool m_suspect = false;
    TFleetSchedule m_schedule;
    QList<TFleetRequest> m_queue;
    std::optional<TFleetRequest> m_inFlight;
    TFleetAnalogBlocks m_blocks;
    std::optional<int> m_otherAddress;  // seen answering while the request waited
    qint64 m_queuedAtMs = 0;            // when the round's requests were queued (steady clock)
    int m_timeoutMs = 1000;
    bool m_identified = false;
    bool m_running = false;
    bool m_roundNow = false;  // identity or ping answered, or answers in doubt: the round starts at once
};
