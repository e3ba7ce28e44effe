#include "fleet/fleet_poller.h"

#include <QDateTime>
#include <chrono>
#include <limits>

#include "base/resource_strings.h"
#include "control/io_panel_state.h"
#include "registers/register_text.h"

namespace {

// Rounds are timed on a clock that a change of the wall clock does not move.
qint64 steadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The block of points a request reads; none for the identity's.
TPointState *blockOf(TFleetStatus &s, TFleetAsk ask) {
    switch (ask) {
    case TFleetAsk::Inputs: return &s.inputs;
    case TFleetAsk::Outputs: return &s.outputs;
    case TFleetAsk::Temperatures: return &s.temperatures;
    case TFleetAsk::Voltages: return &s.voltages;
    case TFleetAsk::Currents: return &s.currents;
    default: return nullptr;
    }
}

}  // namespace

TFleetPoller::TFleetPoller(const TFleetTarget &target, std::shared_ptr<TFleetConnection> connection, QObject *parent)
    : QObject(parent),
      m_target(target),
      m_connection(connection ? std::move(connection)
                              : std::make_shared<TFleetConnection>(target.ip, target.port, target.framing)) {
    m_status.name = target.name;
    m_roundTimer.setSingleShot(true);
    // A coarse timer may fire a few percent late on every round.
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_roundTimer, &QTimer::timeout, this, &TFleetPoller::planRound);
}

TFleetPoller::~TFleetPoller() { m_connection->leave(this); }

void TFleetPoller::setIntervalMs(int ms) {
    m_schedule.setIntervalMs(ms);
    // A waiting round may be due sooner (or later) now.
    if (!busy()) planRound();
}

void TFleetPoller::start() {
    if (m_running) return;
    m_running = true;
    m_connection->join(this);
}

void TFleetPoller::stop() {
    m_running = false;
    endWrites(resStr(QStringLiteral("resFleetStopped")));
    m_connection->leave(this);
    forgetRequests();
}

void TFleetPoller::forgetRequests() {
    m_queue.clear();
    m_inFlight.reset();
    m_roundTimer.stop();
    dropStage();
    m_identified = false;
    m_roundNow = false;
    m_schedule.halt();
}

void TFleetPoller::lineUp() {
    ++m_status.connections;
    m_schedule.ready(steadyMs());
    planRound();
}

void TFleetPoller::lineDown(const QString &reason, bool attemptTimedOut) {
    if (attemptTimedOut) ++m_status.timeouts;
    else ++m_status.errors;
    endWrites(reason);
    forgetRequests();
    goOffline(reason);
}

void TFleetPoller::lineRenewed(const QString &reason) {
    endWrites(reason);
    forgetRequests();
}

void TFleetPoller::settle() {
    if (!isConnected()) return;
    if (m_staging) {
        // The link hands an answer up only once the line has kept its
        // silence after it: a copy inside that silence has come already.
        roundDone();
        return;
    }
    if (m_schedule.roundRunning()) m_schedule.roundEnded(steadyMs());
    if (m_roundNow) {
        // Identity in, or back on line: the readings are fetched at once.
        m_roundNow = false;
        startRound();
        return;
    }
    planRound();
}

void TFleetPoller::roundDone() {
    const bool redo = m_suspect;
    if (redo) dropStage();
    else commit();
    if (m_schedule.roundRunning()) m_schedule.roundEnded(steadyMs());
    // A round that may hold another request's answer is read again at once,
    // under the silence the line keeps now.
    if (redo && isConnected() && !busy()) startRound();
    else planRound();
}

void TFleetPoller::commit() {
    if (!m_staging) return;
    m_staging = false;
    const auto changes = [this](const TPointState &was, const TPointState &now, bool output) {
        // Compared with the last value read, stale or not: what changed while
        // the controller was away is reported when it is seen.
        if (!was.hasValue() || !now.isFresh()) return;
        const quint8 before = m_status.bits(was), after = m_status.bits(now);
        for (int n = 1; n <= m_status.points; ++n)
            if (((before ^ after) >> (n - 1)) & 1) Q_EMIT pointChanged(output, n, (after >> (n - 1)) & 1);
    };
    const TFleetStatus before = m_status;
    m_status.inputs = m_stage.inputs;
    m_status.outputs = m_stage.outputs;
    m_status.temperatures = m_stage.temperatures;
    m_status.voltages = m_stage.voltages;
    m_status.currents = m_stage.currents;
    m_status.rounds = m_stage.rounds;
    changes(before.inputs, m_status.inputs, false);
    changes(before.outputs, m_status.outputs, true);
    Q_EMIT changed();
}

void TFleetPoller::dropStage() {
    m_staging = false;
    m_suspect = false;
}

void TFleetPoller::planRound() {
    const std::optional<qint64> at = m_schedule.nextRoundAt();
    // A write on the line goes first; its end settles the round's start.
    if (!at || busy() || !isConnected()) return;
    const qint64 wait = *at - steadyMs();
    if (wait > 0) m_roundTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
    else startRound();
}

void TFleetPoller::startRound() {
    m_roundTimer.stop();
    m_queuedAtMs = steadyMs();
    m_schedule.roundStarted(m_queuedAtMs);
    if (!m_identified) m_queue = FleetRequests::identity(m_target.address);
    else if (m_status.state == TFleetStatus::Online) {
        m_queue = FleetRequests::round(m_target.address, m_status.points, m_blocks);
        m_stage = m_status;
        m_staging = true;
        m_suspect = false;
    } else m_queue = {FleetRequests::ping(m_target.address)};
    sendNext();
}

TFleetPoller::TWriteOutcome TFleetPoller::writeOutput(int n, bool on, std::optional<bool> seenOn) {
    if (m_status.state != TFleetStatus::Online || !isConnected()) return WriteNotOnline;
    if (n < 1 || n > m_status.points) return WriteNoSuchOutput;
    if (!m_status.outputs.isFresh()) return WriteNotRead;
    if (seenOn && m_status.outputOn(n) != *seenOn) return WriteChanged;
    for (const TFleetRequest &r : std::as_const(m_queue))
        if (r.ask == TFleetAsk::WriteOutput) return WriteBusy;
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput) return WriteBusy;
    // The frame asks for the state named, whatever is shown by the time it goes.
    // It goes before the rest of the round: the operator waits for it.
    m_queue.prepend({TFleetAsk::WriteOutput, TIoPanelState::switchFrame(m_target.address, n, !on)});
    sendNext();
    return WriteQueued;
}

void TFleetPoller::sendNext() { m_connection->wake(); }

std::optional<QByteArray> TFleetPoller::takeRequest() {
    if (m_inFlight || m_queue.isEmpty()) return std::nullopt;
    m_inFlight = m_queue.takeFirst();
    m_otherAddress.reset();
    return m_inFlight->frame;
}

bool TFleetPoller::mayWait() const {
    return m_status.state == TFleetStatus::Offline && steadyMs() - m_queuedAtMs < m_schedule.intervalMs();
}

void TFleetPoller::dropped(const TAnswerAssembler::TEvent &event) {
    ++m_status.errors;
    // A whole frame from another address while ours waits: an address clash
    // is what a technician looks for then, not a dead controller.
    if (m_inFlight && event.why == TAnswerAssembler::TWhy::OtherAddress && !event.bytes.isEmpty())
        m_otherAddress = quint8(event.bytes[0]);
}

void TFleetPoller::suspect() {
    // The round running is not shown but read again when it ends; what was
    // shown already is not fresh until it is read again, at once.
    if (m_staging) {
        m_suspect = true;
        return;
    }
    if (!m_status.doubtReadings()) return;
    Q_EMIT changed();
    if (m_status.state != TFleetStatus::Online || !m_identified) return;
    m_roundNow = true;
    if (!busy()) settle();
}

void TFleetPoller::answered(const TrModbusRtuRcv &rcv) {
    if (!m_inFlight) return;
    const TFleetRequest req = *m_inFlight;
    m_inFlight.reset();
    m_status.lastAnswerMs = QDateTime::currentMSecsSinceEpoch();
    if (m_status.state != TFleetStatus::Online) {
        goOnline();
        if (req.ask == TFleetAsk::Ping) m_roundNow = true;
    }
    apply(req, rcv);
    Q_EMIT changed();
    if (!busy()) settle();
}

void TFleetPoller::goOnline() {
    m_schedule.setGapMs(0);
    m_status.state = TFleetStatus::Online;
    m_status.lastError.clear();
    Q_EMIT onlineChanged(true, QString());
}

void TFleetPoller::goOffline(const QString &reason) {
    const bool was = m_status.state != TFleetStatus::Offline;
    m_status.state = TFleetStatus::Offline;
    m_status.lastError = reason;
    dropStage();
    m_status.loseReadings();
    if (was) Q_EMIT onlineChanged(false, reason);
    Q_EMIT changed();
}

void TFleetPoller::apply(const TFleetRequest &req, const TrModbusRtuRcv &rcv) {
    const bool exception = rcv.FunCode & FcExceptionBit;
    const qint64 at = m_status.lastAnswerMs;
    if (req.ask == TFleetAsk::WriteOutput) return applyWrite(req, rcv);
    if (req.ask == TFleetAsk::Probe) {
        m_status.kind = FleetRequests::kindOfProbe(!exception);
        m_status.points = FleetRequests::pointsOfKind(m_status.kind);
        m_identified = true;
        m_roundNow = true;
        return;
    }
    if (exception) {
        ++m_status.errors;
        // A block the controller does not serve is not asked for again.
        if (req.isAnalog() && m_blocks.of(req.ask) == TFleetAnalogBlocks::Unknown) {
            m_blocks.of(req.ask) = TFleetAnalogBlocks::Refused;
            return;
        }
        if (TPointState *block = blockOf(readings(), req.ask)) *block = TPointState::refused(rcv.exceptionCode);
        return;
    }
    const QByteArray &v = rcv.Value;
    switch (req.ask) {
    case TFleetAsk::Name:
        if (const auto name = RegisterText::utf8Field(v)) m_status.name = *name;
        break;
    case TFleetAsk::Versions:
        if (const auto t = FleetRequests::versionTexts(v)) {
            m_status.softwareVersion = t->first;
            m_status.hardwareVersion = t->second;
        }
        break;
    case TFleetAsk::Inputs:
    case TFleetAsk::Outputs:
        if (v.isEmpty()) break;
        *blockOf(readings(), req.ask) = TPointState::fresh(v, req.frame, at);
        if (req.ask == TFleetAsk::Inputs) ++readings().rounds;
        break;
    case TFleetAsk::Temperatures:
    case TFleetAsk::Voltages:
    case TFleetAsk::Currents:
        // The two registers shown, at least.
        if (v.size() < 4) break;
        m_blocks.of(req.ask) = TFleetAnalogBlocks::Served;
        *blockOf(readings(), req.ask) = TPointState::fresh(v, req.frame, at);
        break;
    default:
        break;
    }
}

void TFleetPoller::applyWrite(const TFleetRequest &req, const TrModbusRtuRcv &rcv) {
    const std::optional<TCoilSwitch> sw = coilSwitchOfFrame(req.frame);
    if (!sw) return;
    if (rcv.FunCode & FcExceptionBit) {
        ++m_status.errors;
        Q_EMIT outputWritten(sw->output, sw->on, WriteRefused,
                             resStr(QStringLiteral("resFleetRefusedWith"))
                                 .arg(QStringLiteral("%1").arg(rcv.exceptionCode, 2, 16, QLatin1Char('0')).toUpper(),
                                      exceptionName(rcv.exceptionCode)));
        return;
    }
    // The controller answers a coil write with the request itself.
    // The round running now may have read the outputs before the write.
    const quint8 bit = quint8(1u << (sw->output - 1));
    for (TFleetStatus *s : {&m_status, &m_stage})
        if (s->outputs.hasValue() && !s->outputs.value.isEmpty() && (s == &m_status || m_staging)) {
            QByteArray value = s->outputs.value;
            value[0] = char(sw->on ? quint8(value[0]) | bit : quint8(value[0]) & ~bit);
            s->outputs = TPointState::fresh(value, req.frame, m_status.lastAnswerMs);
        }
    Q_EMIT outputWritten(sw->output, sw->on, WriteConfirmed, QString());
}

void TFleetPoller::timedOut() {
    if (!m_inFlight) return;
    ++m_status.timeouts;
    const QString reason = m_otherAddress ? resStr(QStringLiteral("resFleetOtherAddress")).arg(*m_otherAddress).arg(m_target.address)
                                          : resStr(QStringLiteral("resFleetNoAnswer")).arg(m_timeoutMs);
    endWrites(reason);
    m_inFlight.reset();
    m_queue.clear();
    goOffline(reason);
    // On a connection shared with other unit ids, each time-out of this one
    // is followed by a whole interval for the others before it is probed
    // again; on its own connection it is probed at the next tick.
    m_schedule.setGapMs(m_connection->memberCount() > 1 ? m_schedule.intervalMs() : 0);
    settle();
}

void TFleetPoller::endWrites(const QString &reason) {
    QList<std::pair<TCoilSwitch, TWriteResult>> ended;
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput)
        if (const auto sw = coilSwitchOfFrame(m_inFlight->frame)) ended.append({*sw, WriteNotConfirmed});
    for (const TFleetRequest &r : std::as_const(m_queue))
        if (r.ask == TFleetAsk::WriteOutput)
            if (const auto sw = coilSwitchOfFrame(r.frame)) ended.append({*sw, WriteNotSent});
    if (m_inFlight && m_inFlight->ask == TFleetAsk::WriteOutput) m_inFlight.reset();
    m_queue.removeIf([](const TFleetRequest &r) { return r.ask == TFleetAsk::WriteOutput; });
    for (const auto &[sw, result] : ended) Q_EMIT outputWritten(sw.output, sw.on, result, reason);
}
