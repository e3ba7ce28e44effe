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

}  // namespace

TFleetPoller::TFleetPoller(const TFleetTarget &target, QObject *parent) : QObject(parent), m_target(target) {
    m_status.name = target.name;
    for (QTimer *t : {&m_timeout, &m_connectTimeout, &m_retry, &m_roundTimer, &m_guard, &m_commit}) t->setSingleShot(true);
    connect(&m_guard, &QTimer::timeout, this, [this] {
        sendNext();
        if (!busy()) settle();
    });
    connect(&m_commit, &QTimer::timeout, this, &TFleetPoller::roundDone);
    // A coarse timer may fire a few percent late on every round.
    m_roundTimer.setTimerType(Qt::PreciseTimer);
    m_schedule.setGapMs(RoundGapMs);
    connect(&m_timeout, &QTimer::timeout, this, &TFleetPoller::onAnswerTimeout);
    connect(&m_connectTimeout, &QTimer::timeout, this, &TFleetPoller::onConnectTimeout);
    connect(&m_retry, &QTimer::timeout, this, &TFleetPoller::connectNow);
    connect(&m_roundTimer, &QTimer::timeout, this, &TFleetPoller::planRound);
    connect(&m_link, &TTcpLink::connectedChanged, this, [this](bool up) {
        if (up) onConnected();
    });
    connect(&m_link, &TTcpLink::Disconnected, this, &TFleetPoller::onLinkLost);
    connect(&m_link, &TModbusLink::OnRcvModbus, this, &TFleetPoller::onAnswer);
    connect(&m_link, &TModbusLink::frameDropped, this, &TFleetPoller::onDropped);
}

TFleetPoller::~TFleetPoller() {
    // No events from a link being torn down with its owner.
    m_link.disconnect(this);
    closeLink();
}

void TFleetPoller::setIntervalMs(int ms) {
    m_schedule.setIntervalMs(ms);
    // A waiting round may be due sooner (or later) now.
    if (!busy()) planRound();
}

void TFleetPoller::start() {
    m_running = true;
    connectNow();
}

void TFleetPoller::stop() {
    m_running = false;
    endWrites(resStr(QStringLiteral("resFleetStopped")));
    closeLink();
    for (QTimer *t : {&m_timeout, &m_connectTimeout, &m_retry, &m_roundTimer, &m_guard}) t->stop();
    dropStage();
    m_queue.clear();
    m_inFlight.reset();
    m_schedule.halt();
}

void TFleetPoller::closeLink() {
    m_closing = true;
    m_link.Close();
    m_closing = false;
}

void TFleetPoller::connectNow() {
    closeLink();
    m_queue.clear();
    m_inFlight.reset();
    m_timeout.stop();
    m_roundTimer.stop();
    m_guard.stop();
    dropStage();
    m_identified = false;
    m_timeoutsInRow = 0;
    m_schedule.halt();
    // The connection attempt has the same time limit as an answer.
    m_connectTimeout.start(m_timeoutMs);
    m_link.setFraming(m_target.framing);
    m_link.Open(m_target.ip, m_target.port);
}

void TFleetPoller::onConnected() {
    m_connectTimeout.stop();
    ++m_status.connections;
    m_schedule.answered();
    // Small requests and answers: each goes out at once.
    m_link.ClientSocket1().setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_schedule.ready(steadyMs());
    planRound();
}

void TFleetPoller::onLinkLost() {
    if (m_closing || !m_running) return;
    const QTcpSocket &socket = m_link.ClientSocket1();
    const bool wasUp = m_connectTimeout.isActive() == false;
    m_connectTimeout.stop();
    const QString why = socket.error() == QAbstractSocket::UnknownSocketError ? QString() : socket.errorString();
    const QString reason = wasUp ? resStr(QStringLiteral("resFleetConnectionLost")).arg(why)
                                 : resStr(QStringLiteral("resFleetNoConnection")).arg(why);
    ++m_status.errors;
    m_timeout.stop();
    endWrites(reason);
    m_inFlight.reset();
    m_queue.clear();
    m_identified = false;
    m_roundTimer.stop();
    goOffline(reason);
    m_retry.start(m_schedule.failed());
}

void TFleetPoller::onConnectTimeout() {
    closeLink();
    ++m_status.timeouts;
    goOffline(resStr(QStringLiteral("resFleetConnectFailed")).arg(m_timeoutMs));
    m_retry.start(m_schedule.failed());
}

void TFleetPoller::settle() {
    if (!m_link.isConnected()) return;
    if (m_staging) {
        // On a line that repeats, what comes within the guard after the last
        // answer still tells whether the round was clean.
        if (m_guardMs > 0) m_commit.start(m_guardMs);
        else roundDone();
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
    // under the grown guard.
    if (redo && m_link.isConnected() && !busy()) startRound();
    else planRound();
}

void TFleetPoller::commit() {
    if (!m_staging) return;
    m_staging = false;
    m_commit.stop();
    const auto changes = [this](const TFleetReading<quint8> &was, const TFleetReading<quint8> &now, bool output) {
        // Compared with the last value read, stale or not: what changed while
        // the controller was away is reported when it is seen.
        if (!was.hasValue() || !now.isFresh() || was.value == now.value) return;
        for (int n = 1; n <= m_status.points; ++n)
            if (((was.value ^ now.value) >> (n - 1)) & 1) Q_EMIT pointChanged(output, n, (now.value >> (n - 1)) & 1);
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
    m_commit.stop();
}

void TFleetPoller::planRound() {
    const std::optional<qint64> at = m_schedule.nextRoundAt();
    // A write on the line goes first; its end settles the round's start.
    if (!at || busy() || !m_link.isConnected()) return;
    const qint64 wait = *at - steadyMs();
    if (wait > 0) m_roundTimer.start(int(std::min<qint64>(wait, std::numeric_limits<int>::max())));
    else startRound();
}

void TFleetPoller::startRound() {
    m_roundTimer.stop();
    m_schedule.roundStarted(steadyMs());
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
    if (m_status.state != TFleetStatus::Online || !m_link.isConnected()) return WriteNotOnline;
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

void TFleetPoller::sendNext() {
    if (m_inFlight || m_queue.isEmpty() || !m_link.isConnected() || m_guard.isActive()) return;
    m_inFlight = m_queue.takeFirst();
    m_otherAddress.reset();
    m_timeout.start(m_timeoutMs);
    m_link.sendRequest(m_inFlight->frame);
}

void TFleetPoller::onDropped(const TAnswerAssembler::TEvent &event) {
    ++m_status.errors;
    using TWhy = TAnswerAssembler::TWhy;
    // A whole frame from another address while ours waits: an address clash
    // is what a technician looks for then, not a dead controller.
    if (m_inFlight && event.why == TWhy::OtherAddress && !event.bytes.isEmpty()) m_otherAddress = quint8(event.bytes[0]);
    // A whole frame of ours that answered nothing: the line repeats answers
    // (a repeater, a converter sending its buffer again) or brings them late.
    // Within the pause after an answer, with nothing asked, such a copy is
    // harmless. Otherwise an answer taken in this round may have been a copy:
    // the round is not shown but read again, and the pause after each answer
    // grows to cover the copies. (A copy inside one answer's bytes is no
    // harm: the later one is taken, and both are that request's.)
    const bool ours = !event.bytes.isEmpty() && quint8(event.bytes[0]) == m_target.address;
    const bool covered = m_guardMs > 0 && !m_inFlight;
    if (ours && !covered &&
        (event.why == TWhy::NoRequest || event.why == TWhy::OtherFunction || event.why == TWhy::WrongLength)) {
        if (m_staging) m_suspect = true;
        m_guardMs = std::min(MaxGuardMs, std::max(FirstGuardMs, m_guardMs * 2));
    }
}

void TFleetPoller::onAnswer(const TrModbusRtuRcv &rcv) {
    if (!m_inFlight) return;
    m_timeout.stop();
    const TFleetRequest req = *m_inFlight;
    m_inFlight.reset();
    m_timeoutsInRow = 0;
    m_status.lastAnswerMs = QDateTime::currentMSecsSinceEpoch();
    if (m_status.state != TFleetStatus::Online) {
        goOnline();
        if (req.ask == TFleetAsk::Ping) m_roundNow = true;
    }
    apply(req, rcv);
    Q_EMIT changed();
    if (m_guardMs > 0 && !m_queue.isEmpty()) m_guard.start(m_guardMs);
    else sendNext();
    if (!busy()) settle();
}

void TFleetPoller::goOnline() {
    m_status.state = TFleetStatus::Online;
    m_status.lastError.clear();
    Q_EMIT onlineChanged(true, QString());
}

void TFleetPoller::goOffline(const QString &reason) {
    const bool was = m_status.state != TFleetStatus::Offline;
    m_status.state = TFleetStatus::Offline;
    m_status.lastError = reason;
    dropStage();
    m_guard.stop();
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
        if (req.ask == TFleetAsk::Inputs) readings().inputs.setRefused(rcv.exceptionCode);
        if (req.ask == TFleetAsk::Outputs) readings().outputs.setRefused(rcv.exceptionCode);
        if (req.ask == TFleetAsk::Temperatures) readings().temperatures.setRefused(rcv.exceptionCode);
        if (req.ask == TFleetAsk::Voltages) readings().voltages.setRefused(rcv.exceptionCode);
        if (req.ask == TFleetAsk::Currents) readings().currents.setRefused(rcv.exceptionCode);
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
    case TFleetAsk::Outputs: {
        if (v.isEmpty()) break;
        const bool output = req.ask == TFleetAsk::Outputs;
        const quint8 mask = quint8((1u << m_status.points) - 1);
        (output ? readings().outputs : readings().inputs).setFresh(quint8(v[0]) & mask, at);
        if (!output) ++readings().rounds;
        break;
    }
    case TFleetAsk::Temperatures:
    case TFleetAsk::Voltages:
    case TFleetAsk::Currents: {
        const auto first = RegisterText::word(v, 0), second = RegisterText::word(v, 2);
        if (!first || !second) break;
        m_blocks.of(req.ask) = TFleetAnalogBlocks::Served;
        TFleetStatus &r = readings();
        auto &slot = req.ask == TFleetAsk::Temperatures ? r.temperatures
                     : req.ask == TFleetAsk::Voltages   ? r.voltages
                                                        : r.currents;
        slot.setFresh(std::make_pair(*first, *second), at);
        break;
    }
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
        if (s->outputs.hasValue() && (s == &m_status || m_staging))
            s->outputs.setFresh(sw->on ? quint8(s->outputs.value | bit) : quint8(s->outputs.value & ~bit), m_status.lastAnswerMs);
    Q_EMIT outputWritten(sw->output, sw->on, WriteConfirmed, QString());
}

void TFleetPoller::onAnswerTimeout() {
    if (!m_inFlight) return;
    ++m_status.timeouts;
    ++m_timeoutsInRow;
    // What arrives for it from now on answers nothing.
    m_link.abandonRequest();
    const QString reason = m_otherAddress ? resStr(QStringLiteral("resFleetOtherAddress")).arg(*m_otherAddress).arg(m_target.address)
                                          : resStr(QStringLiteral("resFleetNoAnswer")).arg(m_timeoutMs);
    endWrites(reason);
    m_inFlight.reset();
    m_queue.clear();
    goOffline(reason);
    // A connection that stays silent may be dead without knowing it: a new
    // one, at once (no back-off: nothing failed to connect).
    if (m_timeoutsInRow >= TimeoutsBeforeReconnect) {
        connectNow();
        return;
    }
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
