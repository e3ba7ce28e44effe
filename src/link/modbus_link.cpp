/*
 * Queues outgoing frames until the line has been silent long enough, and turns received bytes into
 * log lines and signals. Timing and answer recognition sit in m_line, which is fed bytes and clock
 * readings; the events that come back from sent, received and tick go through handle. Two
 * single-shot timers drive the waiting: one retries the queue, the other releases an answer held
 * until the silence after it has passed. A settled answer may free the queue and its handlers may
 * queue another frame, so m_pumping keeps the send loop from nesting.
 */
#include "link/modbus_link.h"

#include <algorithm>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"

namespace {

QString hexOf(const QByteArray &bytes) { return BufToHexStr(bytes, QStringLiteral(" ")); }

// Rounds to the nearest millisecond: 1499 us gives 1, 1500 us gives 2.
int msOf(qint64 us) { return int((us + 500) / 1000); }

}  // namespace

TModbusLink::TModbusLink(QObject *parent) : QObject(parent) {
    // Both timers' waits are computed from this clock, so it runs before a send or a byte can ask
    // for the time. The timers are precise because a coarse one may be off by about 5% of its
    // interval.
    m_clock.start();
    m_sendTimer.setSingleShot(true);
    m_sendTimer.setTimerType(Qt::PreciseTimer);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_sendTimer, &QTimer::timeout, this, &TModbusLink::pumpSends);
    connect(&m_settleTimer, &QTimer::timeout, this, &TModbusLink::settleDue);
}

QString TModbusLink::growthText(const TLineDiscipline::TGrowth &growth) {
    QString key;
    switch (growth.sign) {
    case TLineDiscipline::TSign::Repeat: key = QStringLiteral("resLineRepeats"); break;
    case TLineDiscipline::TSign::Late: key = QStringLiteral("resLineLate"); break;
    case TLineDiscipline::TSign::Unasked: key = QStringLiteral("resLineUnasked"); break;
    }
    return resStr(key).arg(msOf(growth.seenUs)).arg(msOf(growth.guardUs));
}

QString TModbusLink::noiseText(const TAnswerAssembler::TEvent &event, const TExpectedAnswer *expected) {
    using TWhy = TAnswerAssembler::TWhy;
    // A flood is told by its start and its size, not byte by byte.
    QString bytes = hexOf(event.bytes.left(MaxNoiseHex));
    // The size comes from droppedCount(), so 97 dropped bytes show the first 96 and the total 97.
    if (event.droppedCount() > MaxNoiseHex)
        bytes += resStr(QStringLiteral("resBytesInAll")).arg(event.droppedCount());
    const auto byteAt = [&event](int i) { return event.bytes.size() > i ? int(quint8(event.bytes[i])) : 0; };
    switch (event.why) {
    case TWhy::OtherAddress:
        return resStr(QStringLiteral("resAnswerOtherAddress"))
            .arg(bytes)
            .arg(byteAt(0))
            .arg(expected ? int(expected->devId) : 0);
    case TWhy::OtherFunction:
        return resStr(QStringLiteral("resAnswerOtherFunction"))
            .arg(bytes)
            .arg(byteAt(1))
            .arg(expected ? int(expected->funCode) : 0);
    case TWhy::WrongLength: return resStr(QStringLiteral("resAnswerWrongLength")).arg(bytes);
    case TWhy::NoRequest: return resStr(QStringLiteral("resAnswerNoRequest")).arg(bytes);
    case TWhy::Superseded: return resStr(QStringLiteral("resAnswerSuperseded")).arg(bytes);
    case TWhy::Unfinished: return resStr(QStringLiteral("resAnswerUnfinished")).arg(bytes);
    case TWhy::NotAFrame:
    case TWhy::None: break;
    }
    return resStr(QStringLiteral("resAnswerStray")).arg(bytes);
}

QString TModbusLink::wireText(const QByteArray &rtuFrame) const { return hexOf(rtuFrame); }

void TModbusLink::sendWhenQuiet(const QByteArray &bytes, bool request) {
    m_unsent.emplace_back(bytes, request);
    pumpSends();
}

void TModbusLink::pumpSends() {
    // A send made from inside an answer's handling joins the queue; this loop sends it.
    if (m_pumping) return;
    m_pumping = true;
    while (!m_unsent.empty()) {
        // An answer whose silence is over goes up before the next request leaves; the clock is
        // read afterwards because its handlers may have taken time.
        settleDue();
        const qint64 now = nowUs();
        const qint64 at = m_line.sendAtUs();
        if (now < at || m_line.answers().holdsAnswer()) {
            const qint64 waitUs = std::max<qint64>(at - now, 0);
            // Rounded up to whole milliseconds: 1 us left waits 1 ms, so the timer is not set
            // short of the moment. The next pumpSends checks everything again.
            m_sendTimer.start(int((waitUs + 999) / 1000));
            break;
        }
        // Copied before the pop: a reference would dangle, and handlers run by handle may add to
        // the queue or clear it.
        const auto [bytes, request] = m_unsent.front();
        m_unsent.pop_front();
        // Bytes left from before cannot answer what goes out now; an answer
        // cannot come before the loop turns, so looking for it starts here.
        handle(m_line.sent(bytes, now, processState().linkMode() == TProcessState::LinkSearch));
        writeOut(bytes, request);
    }
    m_pumping = false;
}

void TModbusLink::abandonRequest() {
    // Queue and timer are cleared before the line hears of the time-out, so a frame already
    // waiting cannot go out after it; the link's own hook runs last.
    m_unsent.clear();
    m_sendTimer.stop();
    m_line.timedOut(nowUs());
    requestAbandoned();
}

void TModbusLink::armSettle() {
    const std::optional<qint64> at = m_line.settleAtUs();
    if (!at) {
        m_settleTimer.stop();
        return;
    }
    const qint64 waitUs = std::max<qint64>(*at - nowUs(), 0);
    m_settleTimer.start(int((waitUs + 999) / 1000));
}

void TModbusLink::settleDue() {
    if (!m_line.answers().holdsAnswer()) return;
    const qint64 now = nowUs();
    // Called early, by the send loop or takeSilence, this only rearms the timer; when the line
    // names no settling time, the answer counts as due now.
    if (now < m_line.settleAtUs().value_or(now)) {
        armSettle();
        return;
    }
    handle(m_line.tick(now));
    if (!m_unsent.empty() && !m_pumping) pumpSends();
}

void TModbusLink::takeBytes(const QByteArray &bytes) {
    handle(m_line.received(bytes, nowUs()));
    armSettle();
}

void TModbusLink::takeSilence() {
    settleDue();
    handle(m_line.lineSilent());
}

void TModbusLink::dropBytes() {
    m_unsent.clear();
    m_sendTimer.stop();
    m_settleTimer.stop();
    handle(m_line.dropPending());
}

void TModbusLink::forgetLine() {
    // Pending bytes are reported first, before the line's learnt state is wiped.
    dropBytes();
    m_line.forgetLine();
}

void TModbusLink::handle(const TAnswerAssembler::TEvents &events) {
    using TKind = TAnswerAssembler::TKind;
    TRichEditCtrl *log = LogCtrl();
    const std::optional<TExpectedAnswer> inFlight = m_line.inFlight();
    const TExpectedAnswer *expected = inFlight ? &*inFlight : nullptr;
    for (const TAnswerAssembler::TEvent &e : events) {
        switch (e.kind) {
        case TKind::Answer:
        case TKind::Exception:
            if (log) log->AddRxOk(wireText(e.bytes), haUnknow);
            if (const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(e.bytes)) Q_EMIT OnRcvModbus(*rcv);
            break;
        case TKind::Echo:
            if (!log) break;
            if (e.firstEcho) log->AddHint(resStr(QStringLiteral("resAdapterEchoes")));
            log->AddRxOther(hexOf(e.bytes), haUnknow);
            break;
        case TKind::CrcError:
            Q_EMIT frameDropped(e);
            if (log) log->AddWarn(resStr(QStringLiteral("resCrcError")).arg(hexOf(e.bytes)));
            break;
        case TKind::Noise:
            Q_EMIT frameDropped(e);
            if (!log) break;
            // Stray bytes are the line's; a whole frame that fits nothing is worth a warning.
            if (e.why == TAnswerAssembler::TWhy::NotAFrame || e.why == TAnswerAssembler::TWhy::Unfinished)
                log->AddHint(noiseText(e, expected));
            else
                log->AddWarn(noiseText(e, expected));
            break;
        }
    }
    // Taken even without a console, and after the events: answers of this batch have gone up by
    // the time answersSuspect tells receivers to doubt them.
    const QList<TLineDiscipline::TGrowth> growths = m_line.takeGrowths();
    if (growths.isEmpty()) return;
    if (log)
        for (const TLineDiscipline::TGrowth &g : growths) log->AddWarn(growthText(g));
    Q_EMIT answersSuspect();
}
