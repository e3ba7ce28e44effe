#include "link/line_discipline.h"

#include <algorithm>

namespace {

// A repeat further off than the longest silence cannot be covered; older answers are not compared.
constexpr qint64 kCopyWindowUs = TLineDiscipline::MaxGuardUs;
constexpr size_t kTakenKept = 32;

}  // namespace

TLineDiscipline::TLineDiscipline() { m_answers.setSettleBySilence(true); }

qint64 TLineDiscipline::silenceUs(quint32 baud) {
    // Above 19200 baud the silence is fixed, so a fast line does not depend
    // on timers finer than a millisecond or two.
    if (baud == 0 || baud > 19200) return FloorUs;
    return (qint64(35) * BitsPerCharacter * 100000 + baud - 1) / baud;
}

qint64 TLineDiscipline::wireUs(qint64 bytes, quint32 baud) {
    if (baud == 0) return 0;
    return (bytes * BitsPerCharacter * 1000000 + baud - 1) / baud;
}

void TLineDiscipline::setBaud(quint32 baud) {
    m_baud = baud;
    m_shortUs = silenceUs(baud);
    m_answerGuardUs = m_shortUs;
    m_timeoutGuardUs = m_shortUs;
}

void TLineDiscipline::forgetLine() {
    m_answers.forgetLine();
    m_inFlight.reset();
    m_taken.clear();
    m_growths.clear();
    m_answerGuardUs = m_shortUs;
    m_timeoutGuardUs = m_shortUs;
    m_reportedAnswerGuardUs = m_reportedTimeoutGuardUs = -1;
    m_lastRxUs = -1;
    m_timedOutAtUs = -1;
    m_misbehaved = false;
}

TAnswerAssembler::TEvents TLineDiscipline::dropPending() {
    TAnswerAssembler::TEvents out;
    if (m_answers.hasPending()) {
        m_answers.expectNothing();
        out = m_answers.lineSilent();
    }
    m_answers.reset();
    m_inFlight.reset();
    return out;
}

TAnswerAssembler::TEvents TLineDiscipline::sent(const QByteArray &bytes, qint64 nowUs, bool search) {
    m_timedOutAtUs = -1;
    m_searching = search;
    m_inFlight = TExpectedAnswer::forRequest(bytes);
    if (!m_inFlight) {
        // The console may send anything: nothing is asked then, and whatever
        // comes back is logged as it is.
        m_answers.expectNothing();
        return {};
    }
    // The search asks one address after the other without waiting: any
    // address answers, and an answer still arriving is not cut off.
    m_inFlight->anyAddress = m_inFlight->anyAddress || search;
    TAnswerAssembler::TEvents out = m_answers.expect(*m_inFlight, !search);
    // The echo is complete when the request is; no controller can have
    // answered before the request was in and the line silent after it.
    if (m_baud > 0 && m_wireTimed) {
        const qint64 wire = wireUs(bytes.size(), m_baud);
        m_answers.setEchoWindow(nowUs + wire / 2, nowUs + wire + m_shortUs / 2);
    }
    m_heldAtUs = -1;
    watch(out, nowUs, nowUs);
    return out;
}

TAnswerAssembler::TEvents TLineDiscipline::received(const QByteArray &bytes, qint64 nowUs) {
    m_lastRxUs = nowUs;
    const QByteArray heldBefore = m_answers.heldBytes();
    TAnswerAssembler::TEvents out = m_answers.feed(bytes, nowUs);
    // A copy of the same answer does not move its time: the first one came then.
    if (m_answers.holdsAnswer() && (m_heldAtUs < 0 || m_answers.heldBytes() != heldBefore)) m_heldAtUs = nowUs;
    watch(out, nowUs, nowUs);
    return out;
}

TAnswerAssembler::TEvents TLineDiscipline::tick(qint64 nowUs) {
    const std::optional<qint64> at = settleAtUs();
    if (!at || nowUs < *at) return {};
    TAnswerAssembler::TEvents out = m_answers.settle();
    const qint64 arrived = m_heldAtUs >= 0 ? m_heldAtUs : nowUs;
    m_heldAtUs = -1;
    watch(out, nowUs, arrived);
    return out;
}

TAnswerAssembler::TEvents TLineDiscipline::lineSilent() { return m_answers.lineSilent(); }

void TLineDiscipline::timedOut(qint64 nowUs) {
    m_answers.expectNothing();
    m_inFlight.reset();
    m_timedOutAtUs = nowUs;
}

std::optional<qint64> TLineDiscipline::settleAtUs() const {
    if (!m_answers.holdsAnswer()) return std::nullopt;
    return m_lastRxUs + m_answerGuardUs;
}

qint64 TLineDiscipline::sendAtUs() const {
    qint64 at = m_lastRxUs >= 0 ? m_lastRxUs + m_answerGuardUs : 0;
    if (m_timedOutAtUs >= 0) at = std::max(at, m_timedOutAtUs + m_timeoutGuardUs);
    return at;
}

QList<TLineDiscipline::TGrowth> TLineDiscipline::takeGrowths() {
    QList<TGrowth> out;
    out.swap(m_growths);
    return out;
}

const TLineDiscipline::TTaken *TLineDiscipline::copyOf(const QByteArray &frame, qint64 nowUs,
                                                     const QByteArray &notFor) const {
    for (auto it = m_taken.rbegin(); it != m_taken.rend(); ++it) {
        if (nowUs - it->atUs > kCopyWindowUs) break;
        if (it->bytes == frame && (notFor.isEmpty() || it->request != notFor)) return &*it;
    }
    return nullptr;
}

std::optional<qint64> TLineDiscipline::copyDelayAmongTaken(qint64 nowUs) const {
    for (auto later = m_taken.rbegin(); later != m_taken.rend(); ++later) {
        if (nowUs - later->atUs > kCopyWindowUs) break;
        for (auto earlier = std::next(later); earlier != m_taken.rend(); ++earlier) {
            if (later->atUs - earlier->atUs > kCopyWindowUs) break;
            if (earlier->bytes == later->bytes && earlier->request != later->request)
                return later->atUs - earlier->atUs;
        }
    }
    return std::nullopt;
}

void TLineDiscipline::watch(const TAnswerAssembler::TEvents &events, qint64 nowUs, qint64 answerAtUs) {
    using TKind = TAnswerAssembler::TKind;
    using TWhy = TAnswerAssembler::TWhy;
    // The serial search hears many controllers at once; its answers are no sign.
    if (m_searching) return;
    QByteArray won = m_answers.heldBytes();
    for (const TAnswerAssembler::TEvent &e : events)
        if (e.kind == TKind::Answer || e.kind == TKind::Exception) won = e.bytes;
    for (const TAnswerAssembler::TEvent &e : events) {
        switch (e.kind) {
        case TKind::Answer: {
            const QByteArray request = m_inFlight ? m_inFlight->request : QByteArray();
            // Neighbouring registers often hold the same values: a copy of
            // another request's answer is a sign only on a line that has
            // shown others, and then it tells how far the copies come.
            if (m_misbehaved)
                if (const TTaken *t = copyOf(e.bytes, answerAtUs, request))
                    grow(TSign::Repeat, answerAtUs - t->atUs, 2 * (answerAtUs - t->atUs));
            m_taken.push_back({e.bytes, request, answerAtUs});
            while (m_taken.size() > kTakenKept) m_taken.pop_front();
            break;
        }
        case TKind::Noise:
            // A frame from another address cannot take this controller's
            // answers' places; one of its own that fits no request can.
            switch (e.why) {
            case TWhy::NoRequest:
            case TWhy::WrongLength:
            case TWhy::OtherFunction: frameSeen(e.bytes, nowUs); break;
            case TWhy::Superseded:
                // A second copy of the answer inside the silence is what the silence is for.
                if (e.bytes != won) frameSeen(e.bytes, nowUs);
                break;
            default: break;
            }
            break;
        default: break;
        }
    }
}

void TLineDiscipline::frameSeen(const QByteArray &frame, qint64 nowUs) {
    m_misbehaved = true;
    if (const TTaken *t = copyOf(frame, nowUs, QByteArray())) {
        grow(TSign::Repeat, nowUs - t->atUs, 2 * (nowUs - t->atUs));
        return;
    }
    if (m_timedOutAtUs >= 0) {
        grow(TSign::Late, nowUs - m_timedOutAtUs, 2 * (nowUs - m_timedOutAtUs));
        return;
    }
    // A frame left over after a copy was taken for another request's answer.
    if (const std::optional<qint64> delay = copyDelayAmongTaken(nowUs)) {
        grow(TSign::Repeat, *delay, 2 * *delay);
        return;
    }
    // Whose frame it was cannot be told: the silence doubles, and the next
    // sign tells more.
    const qint64 seen = m_taken.empty() ? 0 : nowUs - m_taken.back().atUs;
    grow(TSign::Unasked, seen, 2 * m_answerGuardUs);
}

void TLineDiscipline::grow(TSign sign, qint64 seenUs, qint64 wantUs) {
    qint64 &guard = sign == TSign::Late ? m_timeoutGuardUs : m_answerGuardUs;
    wantUs = std::clamp(wantUs, m_shortUs, MaxGuardUs);
    if (wantUs <= guard) {
        // The silence covers what was seen, or can grow no more; what was
        // taken may still be a stale copy, so it is reported once at this
        // silence: reading again cannot go on for ever.
        qint64 &reported = sign == TSign::Late ? m_reportedTimeoutGuardUs : m_reportedAnswerGuardUs;
        if (reported == guard) return;
        reported = guard;
        m_growths.append({sign, seenUs, guard});
        return;
    }
    guard = wantUs;
    m_growths.append({sign, seenUs, wantUs});
}
