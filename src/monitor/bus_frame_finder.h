#pragma once
#include <QByteArray>
#include <QList>
#include <optional>
#include <vector>

#include "link/answer_assembler.h"
#include "monitor/bus_exchange.h"

// Finds the frames in what passes on a bus the tool only listens to: the
// master's requests and the controllers' answers, both directions in one
// stream. An answer is taken for the request before it only when it fits that
// request (the link's answer assembler judges it); a silence of 3.5
// characters is a hint where frames end, never the only rule, since adapters
// hand bytes over in pieces of their own. No timer and no port: the owner
// feeds what arrives with its time and calls idle() while the line is quiet.
class TBusFrameFinder {
public:
    struct TTiming {
        qint64 charUs = 1042;           // one character on the line (10 bits at 9600)
        qint64 silenceUs = 250000;      // a frame still unfinished after this is given up
        qint64 answerTimeoutUs = 1000000;  // a request unanswered after this counts as such
        // 3.5 characters, and no less than 1750 us above 19200 baud.
        qint64 frameGapUs() const;
        static TTiming forLine(quint32 baud, int bitsPerChar, int answerTimeoutMs);
    };
    using TRows = QList<TBusExchange>;

    void setTiming(const TTiming &timing) { m_timing = timing; }
    const TTiming &timing() const { return m_timing; }

    // Bytes as the port handed them over, at `us`.
    TRows feed(const QByteArray &bytes, qint64 us);
    // Nothing more has come by `nowUs`: unfinished bytes older than the
    // silence and requests whose time is up are closed. Only the owner knows
    // the line was quiet (the times of the bytes are when they were read, and
    // a busy loop reads late), so feed() never decides it.
    TRows idle(qint64 nowUs);
    // Listening ends: everything pending becomes a row.
    TRows finish();
    void reset();

    // The length of the request frame `bytes` starts with, by its function:
    // 0 while too few bytes tell, -1 for a function no request of ours has.
    static int requestLength(const QByteArray &bytes, qsizetype at = 0);

private:
    enum class TMatch { None, Partial, Request, Answer, Exception, CrcError, Orphan };
    struct TFound {
        TMatch match = TMatch::None;
        int length = 0;
    };
    struct TInFlight {
        TExpectedAnswer expected;
        TBusExchange row;
    };
    TFound matchAt(qsizetype at) const;
    void step(bool lineQuiet, TRows &out);
    void dropNoise(qsizetype count);
    void flushNoise(TRows &out);
    void takeRequest(int length, TRows &out);
    void takeAnswer(TMatch match, int length, TRows &out);
    void takeOrphan(int length, TRows &out);
    void closeInFlight(TRows &out);
    void emitRow(TBusExchange row, TRows &out);
    QByteArray takeBytes(int length, qint64 *firstUs, qint64 *lastUs);

    TTiming m_timing;
    QByteArray m_buf;
    std::vector<qint64> m_times;  // one per byte of m_buf
    QByteArray m_noise;
    qint64 m_noiseFirstUs = 0, m_noiseLastUs = 0;
    std::optional<TInFlight> m_inFlight;
    qint64 m_lastFrameEndUs = -1;
    quint64 m_seq = 0;
};
