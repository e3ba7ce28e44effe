#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// What the answer to one request must look like, read from the request as it
// went on the line (CRC included): the device's address, the function, and
// the fixed bytes at the start of a normal answer, whose length follows from
// the request.
struct TExpectedAnswer {
    QByteArray request;     // as sent, CRC included: an echoing adapter hands it back
    quint8 devId = 0;
    quint8 funCode = 0;
    QByteArray head;        // the first bytes of a normal answer (address, function, ...)
    int length = 0;         // of a normal answer, CRC included; 0: the request has none
    bool anyAddress = false;  // the serial search takes an answer from whichever address

    // Nothing for bytes that are no request the tool sends (functions 1-6,
    // 15, 16 with a valid CRC).
    static std::optional<TExpectedAnswer> forRequest(const QByteArray &sent);
};

// Finds the answer to the request in flight in the bytes that arrive, in
// whatever pieces they come, and says what every byte was: the answer, an
// exception answer, the adapter's echo of the request, a frame with a bad CRC,
// or noise dropped with its reason. No timer and no port: the owner feeds it
// what arrives, tells it when a request goes out, and bounds the wait with
// the request's own time-out.
class TAnswerAssembler {
public:
    enum class TKind {
        Answer,     // the request's answer: address, function and length fit, CRC good
        Exception,  // the request's function with the exception bit, from its address
        Echo,       // the request itself, handed back by the adapter
        CrcError,   // where the answer should stand, its length of bytes with a bad CRC
        Noise,      // dropped; `why` says what they were
    };
    enum class TWhy {
        None,
        NotAFrame,     // stray bytes: no frame starts there
        OtherAddress,  // a whole frame from another device
        OtherFunction, // a whole frame of another function
        WrongLength,   // the request's address and function, but not its length (or not its echo)
        NoRequest,     // a whole frame while no request is in flight
        Superseded,    // a whole answer followed by another that fits: a late or repeated one
        Unfinished,    // bytes still pending when the next request went out
    };
    struct TEvent {
        TKind kind = TKind::Noise;
        QByteArray bytes;
        TWhy why = TWhy::None;
        bool firstEcho = false;  // Echo: the first one this assembler has seen
        // Noise: how many bytes were dropped in all; `bytes` keeps only the
        // first MaxNoiseKept of a flood. 0 means bytes.size().
        qint64 dropped = 0;
        qint64 droppedCount() const { return dropped > 0 ? dropped : bytes.size(); }
    };
    using TEvents = QList<TEvent>;

    // Of stray bytes, this many are kept for the log; the rest are only counted.
    static constexpr qsizetype MaxNoiseKept = 4096;
    // Bytes looked at in one go: a peer that floods the line keeps what is
    // pending small, however much one read hands over.
    static constexpr qsizetype FeedSlice = 256;

    // A request went out. With `dropPending`, what was pending can no longer
    // be its answer and comes back as noise.
    TEvents expect(const TExpectedAnswer &answer, bool dropPending = true);
    // Bytes as the line handed them over.
    TEvents feed(const QByteArray &bytes);
    // The same, arrived at `atUs` (microseconds on the owner's clock): the
    // time tells the adapter's echo of a write from the controller's answer
    // (setEchoDeadline).
    TEvents feed(const QByteArray &bytes, qint64 atUs);
    // A copy of a write whose answer is the write itself (functions 5, 6),
    // complete by `atUs`, came while the request was still on the wire or
    // right after it, before any controller could answer: while it is not
    // known whether the adapter echoes, that copy is its echo. -1: no deadline.
    void setEchoDeadline(qint64 atUs) { setEchoWindow(-1, atUs); }
    // The same, for a copy complete no sooner than `fromUs` either: one that
    // comes sooner than the request can have gone out came over no wire (a
    // virtual line), and its time tells nothing.
    void setEchoWindow(qint64 fromUs, qint64 untilUs) {
        m_echoFromUs = fromUs;
        m_echoDeadlineUs = untilUs;
    }

    // With `on`, a whole answer is not taken at once: it is held until the
    // owner says the line has been silent long enough (settle). A second
    // answer that fits arrives inside that silence and replaces the first:
    // the later one wins.
    void setSettleBySilence(bool on) { m_settleBySilence = on; }
    bool holdsAnswer() const { return m_held.has_value(); }
    const QByteArray heldBytes() const { return m_held ? m_held->bytes : QByteArray(); }
    // The silence after the held answer has passed: it is the answer.
    TEvents settle();
    // The request in flight is given up (time-out): later bytes answer nothing.
    void expectNothing();
    // The line fell silent. With no request in flight what is pending is
    // noise; a request in flight waits for the rest of its answer.
    TEvents lineSilent();
    // Everything forgotten (port opened or closed).
    void reset();

    bool waiting() const { return m_expected.has_value(); }
    bool hasPending() const { return !m_pending.isEmpty(); }
    // The adapter has been seen echoing requests.
    bool adapterEchoes() const { return m_adapterEchoes; }
    // Whether the adapter echoes has been learnt, either way, from a frame
    // that tells it.
    bool echoKnown() const { return m_echoKnown; }
    // A new line (port opened): what was learnt about the adapter is forgotten.
    void forgetLine();

    // Of a whole frame with a valid CRC, as a peer may send one unasked: the
    // length of the frame `bytes` starts with by its function code, 0 while
    // too few bytes tell, -1 for no known function.
    static int frameLength(const QByteArray &bytes, qsizetype at = 0);

private:
    enum class TFit { No, Partial, Good, BadCrc };
    TFit fitAnswer(qsizetype at) const;
    TFit fitException(qsizetype at) const;
    TFit fitEcho(qsizetype at) const;
    TFit fitFrame(qsizetype at) const;
    bool couldStart(qsizetype at) const;
    TWhy whyNotFit(qsizetype at) const;
    void step(TEvents &out);
    void flushNoise(TEvents &out);
    void found(TKind kind, qsizetype count, TEvents &out);
    void dropNoise(qsizetype count, TEvents &out);
    void take(TKind kind, qsizetype count, TWhy why, TEvents &out);

    std::optional<TExpectedAnswer> m_expected;
    QByteArray m_pending;
    QByteArray m_noise;  // stray bytes collected until something else happens
    qint64 m_noiseCount = 0;  // of which only the first MaxNoiseKept are in m_noise
    std::optional<TEvent> m_held;  // a whole answer waiting for the line's silence
    qint64 m_feedAtUs = -1;
    qint64 m_echoDeadlineUs = -1;
    qint64 m_echoFromUs = -1;
    bool m_settleBySilence = false;
    bool m_echoSeen = false;
    bool m_adapterEchoes = false;
    bool m_echoKnown = false;
};
