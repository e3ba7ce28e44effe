#include "fleet/fleet_connection.h"

#include <algorithm>

#include "base/resource_strings.h"
#include "fleet/fleet_poller.h"

TFleetConnection::TFleetConnection(const QString &ip, quint16 port, TTcpFraming framing, QObject *parent)
    : QObject(parent), m_ip(ip), m_port(port), m_framing(framing) {
    for (QTimer *t : {&m_timeout, &m_connectTimeout, &m_retry}) t->setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &TFleetConnection::onTimeout);
    connect(&m_connectTimeout, &QTimer::timeout, this, &TFleetConnection::onConnectTimeout);
    connect(&m_retry, &QTimer::timeout, this, &TFleetConnection::connectNow);
    connect(&m_link, &TTcpLink::connectedChanged, this, [this](bool up) {
        if (up) onConnected();
    });
    connect(&m_link, &TTcpLink::Disconnected, this, &TFleetConnection::onLinkLost);
    connect(&m_link, &TModbusLink::OnRcvModbus, this, &TFleetConnection::onAnswer);
    connect(&m_link, &TModbusLink::frameDropped, this, &TFleetConnection::onDropped);
    connect(&m_link, &TModbusLink::answersSuspect, this, &TFleetConnection::onSuspect);
}

TFleetConnection::~TFleetConnection() {
    // No events from a link being torn down with its owner.
    m_link.disconnect(this);
    closeLink();
}

int TFleetConnection::connectWaitMs() const {
    int ms = 0;
    for (const TFleetPoller *m : m_members) ms = std::max(ms, m->timeoutMs());
    return ms > 0 ? ms : 1000;
}

void TFleetConnection::join(TFleetPoller *member) {
    if (m_members.contains(member)) return;
    m_members.append(member);
    if (m_link.isConnected()) member->lineUp();
    else if (m_link.state() == TTcpLink::TState::Closed && !m_retry.isActive()) connectNow();
}

void TFleetConnection::leave(TFleetPoller *member) {
    const qsizetype at = m_members.indexOf(member);
    if (at < 0) return;
    m_members.removeAt(at);
    if (at < m_turn) --m_turn;
    if (m_lastServed == member) m_lastServed = nullptr;
    if (m_inFlight == member) {
        // What comes for it from now on answers nothing.
        m_inFlight = nullptr;
        m_timeout.stop();
        m_link.abandonRequest();
    }
    if (!m_members.isEmpty()) {
        wake();
        return;
    }
    for (QTimer *t : {&m_timeout, &m_connectTimeout, &m_retry}) t->stop();
    closeLink();
}

void TFleetConnection::closeLink() {
    m_closing = true;
    m_link.Close();
    m_closing = false;
    m_inFlight = nullptr;
    m_timeout.stop();
}

void TFleetConnection::connectNow() {
    closeLink();
    m_timeoutsInRow = 0;
    if (m_members.isEmpty()) return;
    // The connection attempt has the same time limit as an answer.
    m_connectTimeout.start(connectWaitMs());
    m_link.setFraming(m_framing);
    m_link.Open(m_ip, m_port);
}

void TFleetConnection::onConnected() {
    m_connectTimeout.stop();
    ++m_connectionsMade;
    m_backoff.answered();
    // Small requests and answers: each goes out at once.
    m_link.ClientSocket1().setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (TFleetPoller *m : members()) m->lineUp();
}

void TFleetConnection::onLinkLost() {
    if (m_closing || m_members.isEmpty()) return;
    const QTcpSocket &socket = m_link.ClientSocket1();
    const bool wasUp = !m_connectTimeout.isActive();
    m_connectTimeout.stop();
    m_timeout.stop();
    m_inFlight = nullptr;
    const QString why = socket.error() == QAbstractSocket::UnknownSocketError ? QString() : socket.errorString();
    const QString reason = wasUp ? resStr(QStringLiteral("resFleetConnectionLost")).arg(why)
                                 : resStr(QStringLiteral("resFleetNoConnection")).arg(why);
    for (TFleetPoller *m : members()) m->lineDown(reason, false);
    m_retry.start(m_backoff.failed());
}

void TFleetConnection::onConnectTimeout() {
    const int waited = connectWaitMs();
    closeLink();
    const QString reason = resStr(QStringLiteral("resFleetConnectFailed")).arg(waited);
    for (TFleetPoller *m : members()) m->lineDown(reason, true);
    m_retry.start(m_backoff.failed());
}

void TFleetConnection::wake() {
    if (m_inFlight || m_renewing || !m_link.isConnected() || m_members.isEmpty()) return;
    const int n = int(m_members.size());
    // Those whose request cannot wait first; then one that can (an off-line
    // controller's probe), when no other has anything to send.
    for (const bool patientToo : {false, true}) {
        for (int i = 0; i < n; ++i) {
            const int at = (m_turn + i) % n;
            TFleetPoller *m = m_members[at];
            if (!patientToo && m->mayWait()) continue;
            const std::optional<QByteArray> frame = m->takeRequest();
            if (!frame) continue;
            // The next turn is the next member's: a member with a long queue
            // cannot keep the others waiting.
            m_turn = (at + 1) % n;
            m_inFlight = m_lastServed = m;
            m_timeout.start(m->timeoutMs());
            m_link.sendRequest(*frame);
            return;
        }
    }
}

void TFleetConnection::onAnswer(const TrModbusRtuRcv &rcv) {
    if (!m_inFlight) return;
    m_timeout.stop();
    m_timeoutsInRow = 0;
    TFleetPoller *m = std::exchange(m_inFlight, nullptr);
    m->answered(rcv);
    wake();
}

void TFleetConnection::onTimeout() {
    if (!m_inFlight) return;
    TFleetPoller *m = std::exchange(m_inFlight, nullptr);
    // What arrives for it from now on answers nothing.
    m_link.abandonRequest();
    // A connection on which nothing answers may be dead without knowing it:
    // a new one, at once (no back-off: nothing failed to connect). One unit
    // id behind a gateway that stays silent is no such sign while the others
    // answer in between.
    const bool renew = ++m_timeoutsInRow >= TFleetPoller::TimeoutsBeforeReconnect;
    m_renewing = renew;
    m->timedOut();
    if (!renew) {
        wake();
        return;
    }
    const QString reason = m->status().lastError;
    for (TFleetPoller *other : members()) other->lineRenewed(reason);
    m_renewing = false;
    connectNow();
}

void TFleetConnection::onDropped(const TAnswerAssembler::TEvent &event) {
    // Bytes that answered nothing are the errors of whoever was asked last.
    if (TFleetPoller *m = m_inFlight ? m_inFlight : m_lastServed) m->dropped(event);
}

void TFleetConnection::onSuspect() {
    // The line is one for all the unit ids behind it: every one's answers are in doubt.
    for (TFleetPoller *m : members()) m->suspect();
}
