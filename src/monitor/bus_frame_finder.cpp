/*
 * Cuts a byte stream carrying both directions of a Modbus line into rows. feed() stores bytes with
 * their arrival time and runs step(), which asks matchAt() what the buffer starts with and has a
 * take function remove it. A request that awaits an answer is parked in m_inFlight, and its row
 * comes out only when an answer, a newer request, idle() or finish() closes it. Bytes that start
 * no frame gather in m_noise and leave as one row. m_buf and m_times must stay equally long.
 */
#include "monitor/bus_frame_finder.h"

#include "link/modbus_frame.h"

#include <algorithm>

namespace {

bool crcFits(const QByteArray &bytes, qsizetype at, int length) {
    if (length < 4 || bytes.size() - at < length) return false;
    const auto *b = reinterpret_cast<const quint8 *>(bytes.constData()) + at;
    return CRCCheck(b, length - 2) == quint16(b[length - 2] | b[length - 1] << 8);
}

// The functions our controllers speak; a request for another is shown as foreign.
bool ownFunction(quint8 function) {
    switch (function) {
    case FcReadCoils: case FcReadDiscreteInputs: case FcReadHoldingRegisters:
    case FcWriteSingleCoil: case FcWriteSingleRegister: case FcWriteMultipleRegisters:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The factor 7 / 2 keeps 3.5 characters in whole numbers: 1042 us a character gives 3647. At 260
// us the product is 910, so the floor of 1750 holds; 520 us still gets its own 1820.
qint64 TBusFrameFinder::TTiming::frameGapUs() const {
    return std::max<qint64>(charUs * 7 / 2, charUs < 520 ? 1750 : 0);
}

TBusFrameFinder::TTiming TBusFrameFinder::TTiming::forLine(quint32 baud, int bitsPerChar, int answerTimeoutMs) {
    TTiming t;
    if (baud == 0) baud = 9600;
    t.charUs = std::max<qint64>(1, qint64(bitsPerChar) * 1000000 / baud);
    // A frame still unfinished is waited for a quarter of a second: pieces of
    // one frame from a USB adapter, or from a master's own busy system, come
    // tens of milliseconds apart, and waiting longer only keeps noise a little
    // longer (a whole frame after a frame gap ends it at once).
    const qint64 block = baud < 57601 ? 2000 / std::max<quint32>(1, baud / 300) : 20;
    // The block is in milliseconds: 9600 baud gives 2000 / 32 = 62, so the 250 ms floor wins; 1200
    // baud gives 2000 / 4 = 500 and stretches the silence to half a second.
    t.silenceUs = std::max<qint64>({block * 1000, 250000, t.frameGapUs()});
    t.answerTimeoutUs = qint64(answerTimeoutMs) * 1000;
    return t;
}

int TBusFrameFinder::requestLength(const QByteArray &bytes, qsizetype at) {
    const qsizetype n = bytes.size() - at;
    if (n < 2) return 0;
    switch (quint8(bytes[at + 1])) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return 8;
    case 15: case 16:
        // The byte count at offset 6 has to be there first. Seven bytes before the data and two of
        // CRC make 9, so writing two registers takes 9 + 4 = 13.
        return n < 7 ? 0 : 9 + quint8(bytes[at + 6]);
    default:
        return -1;
    }
}

TBusFrameFinder::TFound TBusFrameFinder::matchAt(qsizetype at) const {
    const QByteArray rest = at == 0 ? m_buf : m_buf.mid(at);
    bool partial = false;
    // A CRC error is only remembered at first: the same bytes may still be a request that
    // forRequest() accepts, and that reading wins.
    std::optional<TFound> crcError;
    // The answer to the request in flight comes first: the assembler of the
    // link says whether these bytes are it.
    if (m_inFlight) {
        TAnswerAssembler judge;
        judge.expect(m_inFlight->expected);
        // The judge sees at most one answer's worth of bytes, but no fewer than the 5 of an
        // exception answer. It is made anew on each call, so trying another offset leaves no state
        // behind.
        const int longest = std::max(m_inFlight->expected.length, 5);
        const TAnswerAssembler::TEvents events = judge.feed(rest.left(longest));
        if (!events.isEmpty()) {
            const TAnswerAssembler::TEvent &e = events.first();
            const int length = int(e.bytes.size());
            if (e.kind == TAnswerAssembler::TKind::Answer) return {TMatch::Answer, length};
            if (e.kind == TAnswerAssembler::TKind::Exception) return {TMatch::Exception, length};
            if (e.kind == TAnswerAssembler::TKind::CrcError) crcError = TFound{TMatch::CrcError, length};
        } else if (judge.hasPending()) {
            partial = true;
        }
    }
    const int requestLen = requestLength(rest);
    const quint8 address = rest.isEmpty() ? 0 : quint8(rest[0]);
    // Addresses above 247 are reserved: no master asks them.
    if (requestLen != 0 && address <= 247) {
        if (requestLen > 0 && rest.size() >= requestLen) {
            if (TExpectedAnswer::forRequest(rest.left(requestLen))) return {TMatch::Request, requestLen};
        } else if (requestLen > 0) {
            partial = true;
        }
    } else if (requestLen == 0) {
        partial = true;
    }
    // A CRC error outranks an orphan and ends the exchange. Partial counts only when no whole
    // frame was found, so a complete orphan is not held up by a longer request the same bytes
    // might begin.
    if (crcError) return *crcError;
    const int frameLen = TAnswerAssembler::frameLength(rest);
    if (frameLen > 0 && rest.size() >= frameLen && crcFits(rest, 0, frameLen)) return {TMatch::Orphan, frameLen};
    if (frameLen == 0 || (frameLen > 0 && rest.size() < frameLen)) partial = true;
    return {partial ? TMatch::Partial : TMatch::None, 0};
}

// Needs 1 <= length <= m_buf.size(), as both ends are read unchecked. Buffer and times are cut
// together to stay in step.
QByteArray TBusFrameFinder::takeBytes(int length, qint64 *firstUs, qint64 *lastUs) {
    const QByteArray bytes = m_buf.left(length);
    *firstUs = m_times.front();
    *lastUs = m_times[length - 1];
    m_buf.remove(0, length);
    m_times.erase(m_times.begin(), m_times.begin() + length);
    return bytes;
}

void TBusFrameFinder::dropNoise(qsizetype count) {
    qint64 first = 0, last = 0;
    const QByteArray bytes = takeBytes(int(count), &first, &last);
    if (m_noise.isEmpty()) m_noiseFirstUs = first;
    m_noise += bytes;
    m_noiseLastUs = last;
}

// Numbers follow the order in which rows are finished: noise between a request and its answer gets
// the lower number.
void TBusFrameFinder::emitRow(TBusExchange row, TRows &out) {
    row.seq = ++m_seq;
    out.append(std::move(row));
}

void TBusFrameFinder::flushNoise(TRows &out) {
    if (m_noise.isEmpty()) return;
    TBusExchange row;
    row.kind = TBusExchange::Noise;
    row.flags = TBusExchange::FlagNoise;
    row.answer = m_noise;
    row.requestUs = row.answerUs = m_noiseFirstUs;
    row.requestEndUs = row.answerEndUs = m_noiseLastUs;
    m_noise.clear();
    emitRow(row, out);
}

void TBusFrameFinder::closeInFlight(TRows &out) {
    if (!m_inFlight) return;
    TBusExchange row = m_inFlight->row;
    m_inFlight.reset();
    row.flags |= TBusExchange::FlagNoAnswer;
    emitRow(row, out);
}

void TBusFrameFinder::takeRequest(int length, TRows &out) {
    TBusExchange row;
    row.request = takeBytes(length, &row.requestUs, &row.requestEndUs);
    // matchAt() has already had forRequest() accept these same bytes, which is what lets *expected
    // be taken below.
    const auto expected = TExpectedAnswer::forRequest(row.request);
    if (m_inFlight) {
        // Asked again before the first request was answered or had timed out:
        // two masters on the bus, or one that does not wait.
        if (row.requestUs - m_inFlight->row.requestEndUs < m_timing.answerTimeoutUs)
            row.flags |= TBusExchange::FlagOverlap;
        closeInFlight(out);
    }
    row.address = quint8(row.request[0]);
    row.function = quint8(row.request[1]);
    row.start = quint16(quint8(row.request[2]) << 8 | quint8(row.request[3]));
    row.count = quint16(quint8(row.request[4]) << 8 | quint8(row.request[5]));
    // For these two the word at offset 4 is the value written, not a count.
    if (row.function == FcWriteSingleCoil || row.function == FcWriteSingleRegister) row.count = 1;
    if (!ownFunction(row.function)) row.flags |= TBusExchange::FlagForeign;
    // -1 means no frame yet, so the first request after a reset is not flagged.
    if (m_lastFrameEndUs >= 0 && row.requestUs - m_lastFrameEndUs < m_timing.frameGapUs())
        row.flags |= TBusExchange::FlagShortGap;
    m_lastFrameEndUs = row.requestEndUs;
    if (row.address == 0) {
        row.flags |= TBusExchange::FlagBroadcast;
        emitRow(row, out);
        return;
    }
    m_inFlight = TInFlight{*expected, row};
}

// Needs a request in flight, which holds because matchAt() gives these three matches only then.
void TBusFrameFinder::takeAnswer(TMatch match, int length, TRows &out) {
    TBusExchange row = m_inFlight->row;
    m_inFlight.reset();
    row.answer = takeBytes(length, &row.answerUs, &row.answerEndUs);
    m_lastFrameEndUs = row.answerEndUs;
    if (match == TMatch::Exception) {
        row.flags |= TBusExchange::FlagException;
        row.exceptionCode = quint8(row.answer[2]);
    }
    if (match == TMatch::CrcError) row.flags |= TBusExchange::FlagCrcError;
    emitRow(row, out);
}

// A request in flight is left waiting: an orphan did not fit it.
void TBusFrameFinder::takeOrphan(int length, TRows &out) {
    TBusExchange row;
    row.kind = TBusExchange::Orphan;
    row.answer = takeBytes(length, &row.answerUs, &row.answerEndUs);
    row.requestUs = row.answerUs;
    row.requestEndUs = row.answerEndUs;
    m_lastFrameEndUs = row.answerEndUs;
    row.address = quint8(row.answer[0]);
    row.function = quint8(row.answer[1]) & 0x7F;
    row.flags |= TBusExchange::FlagNoRequest;
    if (quint8(row.answer[1]) & FcExceptionBit) {
        row.flags |= TBusExchange::FlagException;
        row.exceptionCode = quint8(row.answer[2]);
    }
    emitRow(row, out);
}

void TBusFrameFinder::step(bool lineQuiet, TRows &out) {
    while (!m_buf.isEmpty()) {
        const TFound found = matchAt(0);
        if (found.match == TMatch::Partial) {
            // A frame may still be coming, unless the line fell quiet since,
            // or a whole frame starts after a silence further on.
            qsizetype later = 0;
            if (!lineQuiet) {
                // Bytes of one feed() share one time, so a gap can only lie between pieces. At
                // 9600 baud (3.6 ms), three bytes that look like a frame's start and a whole frame
                // 5 ms later give later = 3.
                for (qsizetype k = 1; k < m_buf.size() && later == 0; ++k) {
                    if (m_times[k] - m_times[k - 1] < m_timing.frameGapUs()) continue;
                    const TMatch m = matchAt(k).match;
                    if (m != TMatch::Partial && m != TMatch::None) later = k;
                }
                if (later == 0) break;
            }
            // On a quiet line a single byte goes and the rest is matched again, so a whole frame
            // hidden behind a false start is still found.
            dropNoise(lineQuiet ? 1 : later);
            continue;
        }
        if (found.match == TMatch::None) {
            dropNoise(1);
            continue;
        }
        flushNoise(out);
        switch (found.match) {
        case TMatch::Request: takeRequest(found.length, out); break;
        case TMatch::Answer: case TMatch::Exception: case TMatch::CrcError: takeAnswer(found.match, found.length, out); break;
        case TMatch::Orphan: takeOrphan(found.length, out); break;
        default: break;
        }
    }
    // While a possible frame is pending, noise is held back so that bytes dropped next join the
    // same row.
    if (m_buf.isEmpty() || lineQuiet) flushNoise(out);
}

TBusFrameFinder::TRows TBusFrameFinder::feed(const QByteArray &bytes, qint64 us) {
    TRows out;
    m_buf += bytes;
    m_times.insert(m_times.end(), size_t(bytes.size()), us);
    step(false, out);
    return out;
}

TBusFrameFinder::TRows TBusFrameFinder::idle(qint64 nowUs) {
    TRows out;
    if (!m_times.empty() && nowUs - m_times.back() >= m_timing.silenceUs) step(true, out);
    // Bytes still in the buffer may be the start of the answer, so the request is not timed out
    // until they are settled; the quiet step above empties the buffer, so both can happen in one
    // call.
    if (m_inFlight && m_buf.isEmpty() && nowUs - m_inFlight->row.requestEndUs >= m_timing.answerTimeoutUs)
        closeInFlight(out);
    return out;
}

TBusFrameFinder::TRows TBusFrameFinder::finish() {
    TRows out;
    // This goes first: the leftover bytes may yield one more request, which closeInFlight() then
    // has to turn into a row.
    step(true, out);
    closeInFlight(out);
    return out;
}

// Pending bytes and requests are dropped without rows; the timing is kept.
void TBusFrameFinder::reset() {
    m_buf.clear();
    m_times.clear();
    m_noise.clear();
    m_inFlight.reset();
    m_lastFrameEndUs = -1;
    m_seq = 0;
}
