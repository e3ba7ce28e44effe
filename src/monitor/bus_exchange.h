#pragma once
#include <QByteArray>
#include <QtGlobal>

// One row of what went on the bus: a request with its answer (or without
// one), an answer nobody was seen asking for, or bytes that were no frame.
// Times are microseconds since the epoch, of the piece that carried the byte.
struct TBusExchange {
    enum TKind : quint8 {
        Exchange,  // a request, answered or not
        Orphan,    // a whole answer with no request before it
        Noise,     // bytes that make no frame
    };
    enum TFlag : quint32 {
        FlagException = 1u << 0,   // the controller refused: exception answer
        FlagCrcError = 1u << 1,    // the answer stood where expected, its CRC did not fit
        FlagNoAnswer = 1u << 2,    // nothing came back in time, or the next request came first
        FlagShortGap = 1u << 3,    // less than 3.5 characters of silence before the request
        FlagForeign = 1u << 4,     // a function our controllers do not use
        FlagOverlap = 1u << 5,     // asked while another request still waited: a second master?
        FlagNoRequest = 1u << 6,   // an answer without a request
        FlagNoise = 1u << 7,       // not a frame
        FlagBroadcast = 1u << 8,   // address 0: nobody answers
    };

    quint64 seq = 0;          // running number from the start of the listening
    TKind kind = Exchange;
    quint32 flags = 0;
    QByteArray request;       // CRC included
    QByteArray answer;        // CRC included; for Orphan and Noise the bytes themselves
    qint64 requestUs = 0;     // first byte of the request (Orphan/Noise: of the bytes)
    qint64 requestEndUs = 0;  // last byte of the request
    qint64 answerUs = 0;      // first byte of the answer
    qint64 answerEndUs = 0;   // last byte of the answer
    quint8 address = 0;
    quint8 function = 0;      // the request's (Orphan: the answer's, exception bit cleared)
    quint16 start = 0;        // first register, coil or input
    quint16 count = 0;        // registers, coils or inputs
    quint8 exceptionCode = 0;

    bool has(TFlag f) const { return (flags & f) != 0; }
    bool answered() const { return kind == Exchange && !answer.isEmpty() && !has(FlagCrcError); }
    // From the request's last byte to the answer's first, -1 without an answer.
    qint64 turnaroundUs() const { return kind == Exchange && !answer.isEmpty() ? answerUs - requestEndUs : -1; }
    // The last byte of the row on the wire: what the row waited for.
    qint64 lastByteUs() const;
};
