#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

#include "fleet/fleet_requests.h"
#include "fleet/fleet_schedule.h"
#include "fleet/fleet_status.h"
#include "fleet/fleet_target.h"
#include "link/answer_assembler.h"

// One controller of the fleet on a TCP connection of its own (RTU frames with
// CRC, as network mode speaks), with its own queue and one request in flight.
// Nothing here touches the main window's link, queue or process state, so a
// silent controller only ever delays itself.
class TFleetPoller : public QObject {
    Q_OBJECT
public:
    explicit TFleetPoller(const TFleetTarget &target, QObject *parent = nullptr);
    ~TFleetPoller() override;

    const TFleetTarget &target() const { return m_target; }
    const TFleetStatus &status() const { return m_status; }

    // How long a request (and a connection attempt) may wait for its answer.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // The time from one round of reads to the next; applies from the next round.
    void setIntervalMs(int ms);
    // Connects; identity and rounds follow, one round an interval.
    void start();
    // Closes the connection and drops what is queued; nothing runs until start().
    void stop();

    enum TWriteOutcome { WriteQueued, WriteNotOnline, WriteNoSuchOutput, WriteBusy };
    // Switches DO-n to the opposite of what it shows, with the IO page's coil
    // frame; the controller's echo settles it (outputWritten).
    TWriteOutcome writeOutput(int n);

    // The pause before the next connection attempt while off line.
    int retryPauseMs() const { return m_schedule.retryPauseMs(); }
    bool busy() const { return m_inFlight.has_value() || !m_queue.isEmpty(); }

Q_SIGNALS:
    void changed();
    // A polled point changed state (not the first reading).
    void pointChanged(bool output, int n, bool on);
    // A DO write ended: confirmed by the echo, or failed with the reason.
    void outputWritten(int n, bool on, bool ok, const QString &reason);

private:
    void connectNow();
    void onConnected();
    void onReadyRead();
    void onSocketError();
    void sendNext();
    // Nothing in flight and nothing queued: a round ended, or the identity.
    void settle();
    // Starts the next round when it is due and the connection is free, or
    // sets the timer for it.
    void planRound();
    void startRound();
    void onTimeout();
    void handle(const TAnswerAssembler::TEvents &events);
    void take(const QByteArray &answer);
    void apply(const TFleetRequest &req, const TrModbusRtuRcv &rcv);
    // Ends the connection and what was asked on it; unanswered writes end as
    // failed with `reason`.
    void dropConnection(const QString &reason);
    void fail(const QString &reason);
    void abandonWrites(const QString &reason);

    TFleetTarget m_target;
    TFleetStatus m_status;
    QTcpSocket m_socket;
    QTimer m_timeout;
    QTimer m_retry;
    QTimer m_roundTimer;
    TFleetSchedule m_schedule;
    QList<TFleetRequest> m_queue;
    std::optional<TFleetRequest> m_inFlight;
    TAnswerAssembler m_assembler;
    TFleetAnalogBlocks m_blocks;
    int m_timeoutMs = 1000;
    bool m_identified = false;
};
