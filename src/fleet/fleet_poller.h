#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

#include "fleet/fleet_requests.h"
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
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LastRetryMs = 30000;

    explicit TFleetPoller(const TFleetTarget &target, QObject *parent = nullptr);
    ~TFleetPoller() override;

    const TFleetTarget &target() const { return m_target; }
    const TFleetStatus &status() const { return m_status; }

    // How long a request (and a connection attempt) may wait for its answer.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    // Connects; identity and rounds follow.
    void start();
    // Closes the connection and drops what is queued; nothing runs until start().
    void stop();

    // Queues one round of reads unless one is still under way or the
    // controller is not connected. True when queued.
    bool pollRound();

    enum TWriteOutcome { WriteQueued, WriteNotOnline, WriteNoSuchOutput, WriteBusy };
    // Switches DO-n to the opposite of what it shows, with the IO page's coil
    // frame; the controller's echo settles it (outputWritten).
    TWriteOutcome writeOutput(int n);

    // The pause before the next connection attempt while off line.
    int retryPauseMs() const { return m_retryMs; }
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
    void onTimeout();
    void handle(const TAnswerAssembler::TEvents &events);
    void take(const QByteArray &answer);
    void apply(const TFleetRequest &req, const TrModbusRtuRcv &rcv);
    void fail(const QString &reason);
    void abandonWrites(const QString &reason);

    TFleetTarget m_target;
    TFleetStatus m_status;
    QTcpSocket m_socket;
    QTimer m_timeout;
    QTimer m_retry;
    QList<TFleetRequest> m_queue;
    std::optional<TFleetRequest> m_inFlight;
    TAnswerAssembler m_assembler;
    TFleetAnalogBlocks m_blocks;
    int m_timeoutMs = 1000;
    int m_retryMs = FirstRetryMs;
    bool m_identified = false;
};
