#include "fleet/fleet_poller.h"

#include <QDateTime>
#include <QSignalBlocker>
#include <chrono>
#include <limits>

#include "base/resource_strings.h"
#include "control/io_panel_state.h"
#include "link/answer_assembler.h"
#include "registers/register_text.h"

namespace {

// Rounds are timed on a clock that a change of the wall clock does not move.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TFleetPoller::TFleetPoller(const TFleetTarget &target, QObject *parent) : QObject(parent), m_target(target) {
    m_status.name = target.name;
    m_timeout.setSingleShot(true);
    m_retry.setSingleShot(true);
    m_roundTimer.setSingleShot(true);
    // A coarse timer may fire a few percent late on every round.
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_timeout, &QTimer::timeout, this, &TFleetPoller::onTimeout);
    connect(&m_retry, &QTimer::timeout, this, &TFleetPoller::connectNow);
    connect(&m_roundTimer, &QTimer::timeout, this, &TFleetPoller::planRound);
    connect(&m_socket, &QTcpSocket::connected, this, &TFleetPoller::onConnected);
    connect(&m_socket, &QTcpSocket::readyRead, this, &TFleetPoller::onReadyRead);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, &TFleetPoller::onSocketError);
    // Small requests and answers: each goes out at once.
    m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

TFleetPoller::~TFleetPoller() {
    // No error events from a socket being torn down with its owner.
    m_socket.disconnect(this);
    m_socket.abort();
}

void TFleetPoller::setIntervalMs(int ms) {
    m_schedule.setIntervalMs(ms);
    // A waiting round may be due sooner (or later) now.
    if (!busy()) planRound();
}

void TFleetPoller::start() { connectNow(); }

void TFleetPoller::stop() {
    dropConnection(resStr(QStringLiteral("resFleetStopped")));
    m_retry.stop();
    m_schedule.halt();
}

void TFleetPoller::dropConnection(const QString &reason) {
    m_timeout.stop();
    m_roundTimer.stop();
    abandonWrites(reason);
    m_inFlight.reset();
    m_queue.clear();
    m_assembler.reset();
    m_identified = false;
    // Aborting is our own doing, not another failure to count.
    const QSignalBlocker quiet(&m_socket);
    m_socket.abort();
}

void TFleetPoller::connectNow() {
    {
        const QSignalBlocker quiet(&m_socket);
        m_socket.abort();
    }
    m_assembler.reset();
    m_identified = false;
    m_roundTimer.stop();
    m_schedule.halt();
    m_socket.connectToHost(m_target.ip, m_target.port);
    // The connection attempt has the same time limit as an answer.
    m_timeout.start(m_timeoutMs);
}

void TFleetPoller::onConnected() {
    m_timeout.stop();
    m_queue = FleetRequests::identity(m_target.address) + m_queue;
    sendNext();
}

void TFleetPoller::settle() {
    if (!m_identified) return;
    const qint64 now = steadyMs();
    if (m_schedule.roundRunning()) m_schedule.roundEnded(now);
    else if (!m_schedule.nextRoundAt()) m_schedule.ready(now);  // the identity is in
    planRound();
}

void TFleetPoller::planRound() {
    const std::optional<qint64> at = m_schedule.nextRoundAt();
    // A write on the line goes first; its end settles the round's start.
    if (!at || busy()) return;
    const qint64 wait = *at - steadyMs();
    if (wait > 0) m_roundTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
    else startRound();
}

void TFleetPoller::startRound() {
    m_roundTimer.stop();
    m_schedule.roundStarted(steadyMs());
    m_queue = FleetRequests::round(m_target.address, m_status.points, m_blocks);
    sendNext();
}

TFleetPoller::TWriteOutcome TFleetPoller::writeOutput(int n) {
    if (m_status.state != TFleetStatus::Online || m_socket.state() != QAbstractSocket::ConnectedState)
        return WriteNotOnline;
    if (n < 1 || n > m_status.points || !m_status.outputs) return WriteNoSuchOutput;
    for (const TFleetRequest &r : m_queue)
        if (r.ask == TFleetAsk::WriteOutput) return WriteBusy;
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput) return WriteBusy;
    // The write goes before the rest of the round: the operator waits for it.
    m_queue.prepend({TFleetAsk::WriteOutput, TIoPanelState::switchFrame(m_target.address, n, m_status.outputOn(n))});
    sendNext();
    return WriteQueued;
}

void TFleetPoller::sendNext() {
    if (m_inFlight || m_queue.isEmpty()) return;
    m_inFlight = m_queue.takeFirst();
    const QByteArray sent = appendCrc(m_inFlight->frame);
    if (const auto expected = TExpectedAnswer::forRequest(sent)) {
        // Bytes left from an earlier answer belong to no request now.
        handle(m_assembler.expect(*expected));
    }
    m_socket.write(sent);
    m_timeout.start(m_timeoutMs);
}

void TFleetPoller::onReadyRead() { handle(m_assembler.feed(m_socket.readAll())); }

void TFleetPoller::handle(const TAnswerAssembler::TEvents &events) {
    for (const TAnswerAssembler::TEvent &e : events) {
        switch (e.kind) {
        case TAnswerAssembler::TKind::Answer:
        case TAnswerAssembler::TKind::Exception:
            // Whatever followed answered the request before: the next one is
            // in flight now, with its own expectation.
            if (m_inFlight) take(e.bytes);
            return;
        case TAnswerAssembler::TKind::Echo:
            break;
        case TAnswerAssembler::TKind::CrcError:
            ++m_status.errors;
            // The stream cannot be trusted to line up with the requests any more.
            fail(resStr(QStringLiteral("resFleetBadAnswer")));
            return;
        case TAnswerAssembler::TKind::Noise:
            ++m_status.errors;
            break;
        }
        if (m_status.state == TFleetStatus::Offline && !m_socket.isOpen()) return;
    }
}

void TFleetPoller::take(const QByteArray &frame) {
    m_timeout.stop();
    m_assembler.expectNothing();
    const TFleetRequest req = *m_inFlight;
    m_inFlight.reset();
    m_status.lastAnswerMs = QDateTime::currentMSecsSinceEpoch();
    m_schedule.answered();
    const bool wasOnline = m_status.state == TFleetStatus::Online;
    m_status.state = TFleetStatus::Online;
    if (!wasOnline) m_status.lastError.clear();
    const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(frame);
    if (rcv) apply(req, *rcv);
    Q_EMIT changed();
    sendNext();
    if (!busy()) settle();
}

void TFleetPoller::apply(const TFleetRequest &req, const TrModbusRtuRcv &rcv) {
    const bool exception = rcv.FunCode & FcExceptionBit;
    if (req.ask == TFleetAsk::Probe) {
        m_status.kind = FleetRequests::kindOfProbe(!exception);
        m_status.points = FleetRequests::pointsOfKind(m_status.kind);
        m_identified = true;
        return;
    }
    if (req.ask == TFleetAsk::WriteOutput) {
        const std::optional<TCoilSwitch> sw = coilSwitchOfFrame(req.frame);
        // The controller echoes a coil write byte for byte.
        const bool echoed = !exception && rcv.FunCode == FcWriteSingleCoil && sw;
        if (echoed && m_status.outputs) {
            const quint8 bit = quint8(1u << (sw->output - 1));
            m_status.outputs = sw->on ? quint8(*m_status.outputs | bit) : quint8(*m_status.outputs & ~bit);
        }
        if (!echoed) ++m_status.errors;
        if (sw)
            Q_EMIT outputWritten(sw->output, sw->on, echoed,
                                 echoed ? QString() : resStr(QStringLiteral("resFleetWriteRefused")));
        return;
    }
    if (exception) {
        // A block the controller does not serve is not asked for again.
        if (req.isAnalog() && m_blocks.of(req.ask) == TFleetAnalogBlocks::Unknown) {
            m_blocks.of(req.ask) = TFleetAnalogBlocks::Refused;
            return;
        }
        ++m_status.errors;
        return;
    }
    const QByteArray &v = rcv.Value;
    switch (req.ask) {
    case TFleetAsk::Name:
        if (const auto name = RegisterText::utf8Field(v)) m_status.name = *name;
        break;
    case TFleetAsk::SoftwareVersion:
        if (const auto t = FleetRequests::versionText(req.ask, v)) m_status.softwareVersion = *t;
        break;
    case TFleetAsk::HardwareVersion:
        if (const auto t = FleetRequests::versionText(req.ask, v)) m_status.hardwareVersion = *t;
        break;
    case TFleetAsk::Inputs:
    case TFleetAsk::Outputs: {
        if (v.isEmpty()) break;
        const bool output = req.ask == TFleetAsk::Outputs;
        std::optional<quint8> &bits = output ? m_status.outputs : m_status.inputs;
        const quint8 mask = quint8((1u << m_status.points) - 1);
        const quint8 now = quint8(v[0]) & mask;
        if (bits && *bits != now)
            for (int n = 1; n <= m_status.points; ++n)
                if (((*bits ^ now) >> (n - 1)) & 1) Q_EMIT pointChanged(output, n, (now >> (n - 1)) & 1);
        bits = now;
        if (!output) ++m_status.rounds;
        break;
    }
    case TFleetAsk::Temperatures:
    case TFleetAsk::Voltages:
    case TFleetAsk::Currents: {
        const auto first = RegisterText::word(v, 0), second = RegisterText::word(v, 2);
        if (!first || !second) break;
        m_blocks.of(req.ask) = TFleetAnalogBlocks::Served;
        auto &slot = req.ask == TFleetAsk::Temperatures ? m_status.temperatures
                     : req.ask == TFleetAsk::Voltages   ? m_status.voltages
                                                        : m_status.currents;
        slot = std::make_pair(*first, *second);
        break;
    }
    default:
        break;
    }
}

void TFleetPoller::onTimeout() {
    ++m_status.timeouts;
    fail(m_inFlight ? resStr(QStringLiteral("resFleetNoAnswer")).arg(m_timeoutMs)
                    : resStr(QStringLiteral("resFleetConnectFailed")).arg(m_timeoutMs));
}

void TFleetPoller::onSocketError() {
    ++m_status.errors;
    fail(m_socket.errorString());
}

void TFleetPoller::fail(const QString &reason) {
    dropConnection(reason);
    m_status.state = TFleetStatus::Offline;
    m_status.lastError = reason;
    // A late answer would line up with the wrong request: the next attempt
    // starts on a fresh connection, after a pause that grows while it fails.
    m_retry.start(m_schedule.failed());
    Q_EMIT changed();
}

void TFleetPoller::abandonWrites(const QString &reason) {
    // A write that goes unanswered ends as failed: nothing is shown as switched.
    QList<TFleetRequest> writes;
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput) writes << *m_inFlight;
    for (const TFleetRequest &r : std::as_const(m_queue))
        if (r.ask == TFleetAsk::WriteOutput) writes << r;
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput) m_inFlight.reset();
    m_queue.removeIf([](const TFleetRequest &r) { return r.ask == TFleetAsk::WriteOutput; });
    for (const TFleetRequest &r : writes)
        if (const auto sw = coilSwitchOfFrame(r.frame)) Q_EMIT outputWritten(sw->output, sw->on, false, reason);
}
