#pragma once
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "fleet/fleet_schedule.h"
#include "link/tcp_link.h"

class TFleetPoller;

// One TCP connection of the fleet and the controllers polled over it: one
// controller on its own server (RTU over TCP), or the controllers behind a
// Modbus TCP gateway, each by its unit id. One request is in flight at a
// time; the controllers' requests take turns, so each gets the line in its
// turn whatever the others queue. A request that goes unanswered is its
// controller's: the others stay on line, and the connection is made anew only
// when nothing at all has answered for several requests in a row.
class TFleetConnection : public QObject {
    Q_OBJECT
public:
    TFleetConnection(const QString &ip, quint16 port, TTcpFraming framing, QObject *parent = nullptr);
    ~TFleetConnection() override;

    QString ip() const { return m_ip; }
    quint16 port() const { return m_port; }
    TTcpFraming framing() const { return m_framing; }

    // A controller starts polling over this connection: connected now unless
    // it is up or on its way. Its lineUp() follows once it is up.
    void join(TFleetPoller *member);
    // It stops: its request in flight is given up, and the connection is
    // closed when no one is left on it.
    void leave(TFleetPoller *member);
    int memberCount() const { return int(m_members.size()); }
    // A member has a request queued: it goes when the line is free and it is that member's turn.
    void wake();

    bool isConnected() const { return m_link.isConnected(); }
    // The pause before the next connection attempt while there is none.
    int retryPauseMs() const { return m_backoff.retryPauseMs(); }
    // Connections made since the first member joined.
    int connectionsMade() const { return m_connectionsMade; }
    // The silence the line keeps after each answer (microseconds): it grows
    // on a line that repeats answers.
    qint64 answerGuardUs() const { return m_link.answerGuardUs(); }

private:
    void connectNow();
    void closeLink();
    void onConnected();
    void onLinkLost();
    void onConnectTimeout();
    void onAnswer(const TrModbusRtuRcv &rcv);
    void onTimeout();
    void onDropped(const TAnswerAssembler::TEvent &event);
    void onSuspect();
    // The members, copied: a member's handling may make another leave.
    QList<TFleetPoller *> members() const { return m_members; }
    int connectWaitMs() const;

    QString m_ip;
    quint16 m_port;
    TTcpFraming m_framing;
    TTcpLink m_link;
    QList<TFleetPoller *> m_members;
    TFleetPoller *m_inFlight = nullptr;
    TFleetPoller *m_lastServed = nullptr;
    int m_turn = 0;  // the member asked first for the next request
    QTimer m_timeout;
    QTimer m_connectTimeout;
    QTimer m_retry;
    // Only its pauses between connection attempts: rounds are the members'.
    TFleetSchedule m_backoff;
    int m_timeoutsInRow = 0;
    int m_connectionsMade = 0;
    bool m_closing = false;
    bool m_renewing = false;
};
