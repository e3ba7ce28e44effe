#include "link/answer_assembler.h"

#include "link/modbus_frame.h"

namespace {

quint8 at8(const QByteArray &bytes, qsizetype i) { return quint8(bytes[i]); }

}  // namespace

std::optional<TExpectedAnswer> TExpectedAnswer::forRequest(const QByteArray &sent) {
    const qsizetype n = sent.size();
    if (n < 8 || !crcTrailerGood(sent, 0, int(n))) return std::nullopt;
    TExpectedAnswer e;
    e.request = sent;
    e.devId = at8(sent, 0);
    e.funCode = at8(sent, 1);
    // Over the network a request to address 0 has always been answered by
    // the one controller at the other end, under its own address.
    e.anyAddress = e.devId == 0;
    const int quantity = at8(sent, 4) << 8 | at8(sent, 5);
    switch (e.funCode) {
    case 1: case 2: case 3: case 4: {
        if (n != 8) return std::nullopt;
        const int byteCount = e.funCode <= 2 ? (quantity + 7) / 8 : 2 * quantity;
        // A count no answer can carry leaves only the exception answer.
        if (quantity > 0 && byteCount <= 251) {
            e.head = sent.left(2);
            e.head.append(char(byteCount));
            e.length = 5 + byteCount;
        }
        return e;
    }
    case 5: case 6:
        if (n != 8) return std::nullopt;
        // The answer is the request itself.
        e.head = sent.left(6);
        e.length = 8;
        return e;
    case 15: case 16:
        if (n < 10) return std::nullopt;
        // The address and the quantity come back.
        e.head = sent.left(6);
        e.length = 8;
        return e;
    default:
        return std::nullopt;
    }
}

int TAnswerAssembler::frameLength(const QByteArray &bytes, qsizetype at) {
    const qsizetype n = bytes.size() - at;
    if (n < 2) return 0;
    const quint8 function = at8(bytes, at + 1);
    switch (function & 0x7F) {
    case 1: case 2: case 3: case 4:
        if (function & 0x80) return 5;
        return n < 3 ? 0 : 5 + at8(bytes, at + 2);
    case 5: case 6: case 15: case 16:
        return function & 0x80 ? 5 : 8;
    default:
        return -1;
    }
}

namespace {

// How far the bytes at `at` fit `head` (the first byte left out when any
// address will do) and a frame of `length` bytes.
template <typename TFit>
TFit fitShape(const QByteArray &pending, qsizetype at, const QByteArray &head, int length, bool anyAddress) {
    const qsizetype n = pending.size() - at;
    const qsizetype compared = qMin<qsizetype>(n, head.size());
    for (qsizetype i = anyAddress ? 1 : 0; i < compared; ++i)
        if (pending[at + i] != head[i]) return TFit::No;
    if (n < length) return TFit::Partial;
    return crcTrailerGood(pending, at, length) ? TFit::Good : TFit::BadCrc;
}

}  // namespace

TAnswerAssembler::TFit TAnswerAssembler::fitAnswer(qsizetype at) const {
    if (!m_expected || m_expected->length == 0) return TFit::No;
    return fitShape<TFit>(m_pending, at, m_expected->head, m_expected->length, m_expected->anyAddress);
}

TAnswerAssembler::TFit TAnswerAssembler::fitException(qsizetype at) const {
    if (!m_expected) return TFit::No;
    QByteArray head;
    head.append(char(m_expected->devId));
    head.append(char(m_expected->funCode | FcExceptionBit));
    return fitShape<TFit>(m_pending, at, head, 5, m_expected->anyAddress);
}

TAnswerAssembler::TFit TAnswerAssembler::fitEcho(qsizetype at) const {
    if (!m_expected || m_echoSeen) return TFit::No;
    // Where the answer is the request itself, the first copy is the echo only
    // on an adapter known to echo; otherwise it is the answer.
    // Before that is known, a copy that is complete before any controller
    // could have answered is the echo.
    const bool byTime = !m_echoKnown && m_echoDeadlineUs >= 0 && m_feedAtUs >= 0 && m_feedAtUs >= m_echoFromUs &&
                        m_feedAtUs <= m_echoDeadlineUs;
    if (m_expected->head == m_expected->request.left(m_expected->head.size()) &&
        m_expected->length == m_expected->request.size() && !m_adapterEchoes && !byTime)
        return TFit::No;
    const QByteArray &request = m_expected->request;
    return fitShape<TFit>(m_pending, at, request, int(request.size()), false);
}

TAnswerAssembler::TFit TAnswerAssembler::fitFrame(qsizetype at) const {
    const int length = frameLength(m_pending, at);
    if (length < 0) return TFit::No;
    if (length == 0 || m_pending.size() - at < length) return TFit::Partial;
    return crcTrailerGood(m_pending, at, length) ? TFit::Good : TFit::BadCrc;
}

bool TAnswerAssembler::couldStart(qsizetype at) const {
    return fitAnswer(at) != TFit::No || fitException(at) != TFit::No || fitEcho(at) != TFit::No;
}

TAnswerAssembler::TWhy TAnswerAssembler::whyNotFit(qsizetype at) const {
    if (!m_expected) return TWhy::NoRequest;
    if (!m_expected->anyAddress && at8(m_pending, at) != m_expected->devId) return TWhy::OtherAddress;
    if ((at8(m_pending, at + 1) & 0x7F) != m_expected->funCode) return TWhy::OtherFunction;
    return TWhy::WrongLength;
}

void TAnswerAssembler::dropNoise(qsizetype count, TEvents &) {
    // A flood is counted, not kept: the log shows its start and its size.
    const qsizetype room = MaxNoiseKept - m_noise.size();
    if (room > 0) m_noise += m_pending.left(qMin(count, room));
    m_noiseCount += count;
    m_pending.remove(0, count);
}

void TAnswerAssembler::flushNoise(TEvents &out) {
    if (m_noiseCount == 0) return;
    TEvent event{TKind::Noise, m_noise, TWhy::NotAFrame};
    event.dropped = m_noiseCount;
    out.append(event);
    m_noise.clear();
    m_noiseCount = 0;
}

void TAnswerAssembler::take(TKind kind, qsizetype count, TWhy why, TEvents &out) {
    flushNoise(out);
    if (count == 0) return;
    TEvent event{kind, m_pending.left(count), why};
    m_pending.remove(0, count);
    if (kind == TKind::Echo) {
        event.firstEcho = !m_adapterEchoes;
        m_adapterEchoes = true;
        m_echoSeen = true;
        m_echoKnown = true;
    }
    out.append(event);
}

void TAnswerAssembler::found(TKind kind, qsizetype count, TEvents &out) {
    if (!m_echoKnown && !m_echoSeen) {
        // An answer with no echo before it tells that the adapter does not
        // echo, unless the answer could itself be an echo (a write that comes
        // back as it went) and its time did not tell.
        const bool answerIsRequest = m_expected->head == m_expected->request.left(m_expected->head.size()) &&
                                     m_expected->length == m_expected->request.size();
        const bool afterDeadline = m_echoDeadlineUs >= 0 && m_feedAtUs > m_echoDeadlineUs;
        if (kind == TKind::Exception || !answerIsRequest || afterDeadline) m_echoKnown = true;
    }
    if (!m_settleBySilence) {
        take(kind, count, TWhy::None, out);
        m_expected.reset();
        return;
    }
    flushNoise(out);
    if (m_held) {
        // The later one wins.
        TEvent old = *m_held;
        old.kind = TKind::Noise;
        old.why = TWhy::Superseded;
        out.append(old);
    }
    m_held = TEvent{kind, m_pending.left(count), TWhy::None};
    m_pending.remove(0, count);
}

void TAnswerAssembler::step(TEvents &out) {
    while (!m_pending.isEmpty()) {
        if (!m_expected) {
            // Nothing is asked: whole frames are told apart from stray bytes,
            // and a frame still coming is waited for.
            const TFit frame = fitFrame(0);
            if (frame == TFit::Good) take(TKind::Noise, frameLength(m_pending), TWhy::NoRequest, out);
            else if (frame == TFit::Partial) break;
            else dropNoise(1, out);
            continue;
        }
        // The adapter's echo comes first, before the controller can answer.
        const TFit echo = fitEcho(0);
        if (echo == TFit::Good) {
            take(TKind::Echo, m_expected->request.size(), TWhy::None, out);
            continue;
        }
        const TFit answer = fitAnswer(0);
        if (answer == TFit::Good) {
            const int length = m_expected->length;
            // The controller answers once, and not before it was asked: of two
            // answers that fit, the later one is the answer to this request.
            const TFit next = fitAnswer(length);
            if (next == TFit::Good) {
                take(TKind::Noise, length, TWhy::Superseded, out);
                continue;
            }
            // Held answers wait for the silence, which tells this already.
            if (!m_settleBySilence && next == TFit::Partial && m_pending.size() - length >= 3) break;
            found(TKind::Answer, length, out);
            continue;
        }
        const TFit exception = fitException(0);
        if (exception == TFit::Good) {
            found(TKind::Exception, 5, out);
            continue;
        }
        if (answer == TFit::Partial || exception == TFit::Partial || echo == TFit::Partial) {
            // Still coming, unless a whole answer already stands further on.
            qsizetype later = 1;
            while (later < m_pending.size() && fitAnswer(later) != TFit::Good && fitException(later) != TFit::Good)
                ++later;
            if (later == m_pending.size()) break;
            dropNoise(later, out);
            continue;
        }
        if (answer == TFit::BadCrc || exception == TFit::BadCrc) {
            const int length = answer == TFit::BadCrc ? m_expected->length : 5;
            // A start that only looked like the answer gives way to a real one inside it.
            qsizetype later = 1;
            while (later < length && !couldStart(later)) ++later;
            if (later < length) dropNoise(later, out);
            else take(TKind::CrcError, length, TWhy::None, out);
            continue;
        }
        const TFit frame = fitFrame(0);
        if (frame == TFit::Good) {
            take(TKind::Noise, frameLength(m_pending), whyNotFit(0), out);
            continue;
        }
        if (frame == TFit::Partial) {
            // Another device's frame may be on its way; the request's own
            // answer, when it shows up behind, goes first.
            qsizetype later = 1;
            while (later < m_pending.size() && !couldStart(later)) ++later;
            if (later == m_pending.size()) break;
            dropNoise(later, out);
            continue;
        }
        dropNoise(1, out);
    }
}

TAnswerAssembler::TEvents TAnswerAssembler::expect(const TExpectedAnswer &answer, bool dropPending) {
    TEvents out;
    if (m_held) {
        // Its silence never came: it answers nothing now.
        flushNoise(out);
        TEvent old = *m_held;
        old.kind = TKind::Noise;
        old.why = TWhy::Unfinished;
        out.append(old);
        m_held.reset();
    }
    if (dropPending && !m_pending.isEmpty()) take(TKind::Noise, m_pending.size(), TWhy::Unfinished, out);
    m_expected = answer;
    m_echoSeen = false;
    m_echoDeadlineUs = -1;
    m_echoFromUs = -1;
    step(out);
    flushNoise(out);
    return out;
}

TAnswerAssembler::TEvents TAnswerAssembler::feed(const QByteArray &bytes) { return feed(bytes, -1); }

TAnswerAssembler::TEvents TAnswerAssembler::feed(const QByteArray &bytes, qint64 atUs) {
    TEvents out;
    m_feedAtUs = atUs;
    for (qsizetype at = 0; at < bytes.size(); at += FeedSlice) {
        m_pending += bytes.mid(at, FeedSlice);
        step(out);
    }
    flushNoise(out);
    return out;
}

TAnswerAssembler::TEvents TAnswerAssembler::settle() {
    TEvents out;
    if (!m_held) return out;
    flushNoise(out);
    out.append(*m_held);
    m_held.reset();
    m_expected.reset();
    // What came after it answers nothing.
    step(out);
    flushNoise(out);
    return out;
}

TAnswerAssembler::TEvents TAnswerAssembler::lineSilent() {
    TEvents out = settle();
    if (!m_expected && !m_pending.isEmpty()) {
        dropNoise(m_pending.size(), out);
        flushNoise(out);
    }
    return out;
}

void TAnswerAssembler::expectNothing() {
    m_expected.reset();
    m_held.reset();
}

void TAnswerAssembler::reset() {
    m_expected.reset();
    m_held.reset();
    m_pending.clear();
    m_noise.clear();
    m_noiseCount = 0;
    m_echoSeen = false;
}

void TAnswerAssembler::forgetLine() {
    reset();
    m_adapterEchoes = false;
    m_echoKnown = false;
}
