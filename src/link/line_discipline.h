#pragma once
#include <QByteArray>
#include <QList>
#include <deque>
#include <optional>

#include "link/answer_assembler.h"

// The timing rules of a Modbus RTU line, on the clock the owner passes in
// (microseconds): a request goes out only after the line has been silent for
// 3.5 characters since the last byte received, and an answer counts only
// once its length is in and that silence has passed, so a second copy inside
// the silence replaces the first instead of landing on the next request.
//
// A repeat or a late answer that comes after the silence has the shape of an
// answer; the line gives itself away by what it then leaves behind: a whole
// frame while no request is in flight, one that fits no request, a copy of an
// answer taken a moment ago. Each such sign grows the silence to cover what
// was seen (at most MaxGuardUs) and is reported, so the owner can read again
// what was taken under the shorter silence. A clean line keeps the short one.
//
// No timer and no port: the owner tells it what went out and what came in,
// asks when the next request may go out and when a held answer settles.
class TLineDiscipline {
public:
    static constexpr qint64 FloorUs = 1750;    // above 19200 baud, and on the network
    static constexpr qint64 MaxGuardUs = 100000;
    static constexpr int BitsPerCharacter = 11;

    // How the line showed that it misbehaves.
    enum class TSign {
        Repeat,   // a copy of an answer taken `seenUs` before
        Late,     // an answer `seenUs` after its request was given up
        Unasked,  // a frame no request asked for, `seenUs` after the last answer
    };
    struct TGrowth {
        TSign sign = TSign::Unasked;
        qint64 seenUs = 0;
        qint64 guardUs = 0;  // the silence now kept after each answer (Late: after each time-out)
    };
    // A sign that finds the silence already covering what it saw, or at its
    // bound, is reported once at that silence, with the silence unchanged.

    TLineDiscipline();

    // 3.5 characters of 11 bits at `baud`; the floor above 19200 baud or without a baud.
    static qint64 silenceUs(quint32 baud);
    // The time `bytes` characters take on the line; 0 without a baud.
    static qint64 wireUs(qint64 bytes, quint32 baud);

    // The line's speed (0 for the network). The short silence is kept anew.
    void setBaud(quint32 baud);
    // Whether the line's times are a wire's: then the copy of a write that
    // comes while the request is still on the wire or right after it, before
    // any controller could answer, is the adapter's echo. On by default; a
    // line without a wire (a pseudo-terminal) says off.
    void setWireTimed(bool on) { m_wireTimed = on; }
    bool wireTimed() const { return m_wireTimed; }
    // A new line: short silences, nothing learnt about the adapter, nothing pending.
    void forgetLine();
    // Pending bytes dropped (the link went away); what was learnt stays.
    TAnswerAssembler::TEvents dropPending();

    // `bytes` went out at `nowUs`. `search`: any address answers and what is
    // still arriving is not cut off.
    TAnswerAssembler::TEvents sent(const QByteArray &bytes, qint64 nowUs, bool search);
    // Bytes arrived at `nowUs`.
    TAnswerAssembler::TEvents received(const QByteArray &bytes, qint64 nowUs);
    // The owner's timer ran at `nowUs`: a held answer whose silence has passed is the answer.
    TAnswerAssembler::TEvents tick(qint64 nowUs);
    // The line fell quiet for the owner's read interval (stray bytes end there).
    TAnswerAssembler::TEvents lineSilent();
    // The request in flight was given up at `nowUs`.
    void timedOut(qint64 nowUs);

    // When tick() must run to settle a held answer; nothing when none is held.
    std::optional<qint64> settleAtUs() const;
    // The earliest time the next request may go out.
    qint64 sendAtUs() const;

    qint64 answerGuardUs() const { return m_answerGuardUs; }
    qint64 timeoutGuardUs() const { return m_timeoutGuardUs; }
    qint64 shortGuardUs() const { return m_shortUs; }
    // Some sign has been seen on this line.
    bool misbehaved() const { return m_misbehaved; }
    // The silences grown (or signs reported) since the last call, in order.
    QList<TGrowth> takeGrowths();

    const TAnswerAssembler &answers() const { return m_answers; }
    TAnswerAssembler &answers() { return m_answers; }
    const std::optional<TExpectedAnswer> &inFlight() const { return m_inFlight; }

private:
    struct TTaken {
        QByteArray bytes;
        QByteArray request;
        qint64 atUs = 0;
    };
    // `answerAtUs`: when an answer among `events` arrived (it settles later).
    void watch(const TAnswerAssembler::TEvents &events, qint64 nowUs, qint64 answerAtUs);
    // Of the answers taken lately, the newest copy of another request's answer.
    std::optional<qint64> copyDelayAmongTaken(qint64 nowUs) const;
    void frameSeen(const QByteArray &frame, qint64 nowUs);
    const TTaken *copyOf(const QByteArray &frame, qint64 nowUs, const QByteArray &notFor) const;
    void grow(TSign sign, qint64 seenUs, qint64 wantUs);

    TAnswerAssembler m_answers;
    std::optional<TExpectedAnswer> m_inFlight;
    std::deque<TTaken> m_taken;  // the answers of the last moments, newest last
    QList<TGrowth> m_growths;
    quint32 m_baud = 0;
    qint64 m_shortUs = FloorUs;
    qint64 m_answerGuardUs = FloorUs;
    qint64 m_timeoutGuardUs = FloorUs;
    // The silences at which a sign that grew nothing was reported.
    qint64 m_reportedAnswerGuardUs = -1;
    qint64 m_reportedTimeoutGuardUs = -1;
    qint64 m_lastRxUs = -1;
    qint64 m_heldAtUs = -1;      // when the held answer arrived
    qint64 m_timedOutAtUs = -1;  // a time-out with nothing sent since
    bool m_searching = false;
    bool m_wireTimed = true;
    bool m_misbehaved = false;
};
