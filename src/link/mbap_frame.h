#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// How Modbus requests travel inside a TCP connection. Our controllers' own
// TCP server takes RTU frames, CRC included; a standard Modbus TCP gateway
// wants the 7-byte MBAP header (transaction id, protocol 0, length, unit id)
// in front of the PDU and no CRC.
enum class TTcpFraming { Rtu, Mbap };

// "rtu" / "mbap", as settings files and the command line carry them.
QString tcpFramingName(TTcpFraming framing);
std::optional<TTcpFraming> tcpFramingFromName(const QString &name);

// The MBAP header's fields and what follows it.
struct TMbapFrame {
    quint16 transaction = 0;
    quint16 protocol = 0;
    quint8 unit = 0;
    QByteArray pdu;  // function code and data
};

// The largest length field a Modbus TCP frame can carry: unit id + a PDU of
// at most 253 bytes.
inline constexpr int MbapMaxLength = 254;
inline constexpr int MbapHeaderSize = 7;

// A request frame as the road builds it (address, function, data; no CRC)
// with the header in front. The address byte becomes the unit id.
QByteArray mbapWrap(quint16 transaction, const QByteArray &rtuWithoutCrc);

// An MBAP frame turned into the RTU form the rest of the link speaks: unit
// id, PDU, and a CRC computed here.
QByteArray mbapToRtu(const TMbapFrame &frame);

// Whether `bytes` start with a whole, well-formed MBAP frame (protocol 0, a
// length that fits, every byte of it present): what a Modbus TCP server
// answers, seen on a connection that expects RTU frames.
bool startsWithMbapFrame(const QByteArray &bytes);
// The same for the start of an answer to the RTU frame `request`: a Modbus
// TCP server takes our first two bytes for its transaction id and sends
// them back in front of a header, so a well-formed header behind them tells
// before the whole frame is in.
bool startsLikeMbapAnswerTo(const QByteArray &bytes, const QByteArray &request);
// Whether `bytes` start with a whole RTU answer with a valid CRC: what a
// controller's own server answers, seen on a connection that expects MBAP.
bool startsWithRtuFrame(const QByteArray &bytes);

// Cuts a TCP byte stream into MBAP frames by their length fields. A header
// with another protocol id or an impossible length cannot be resynchronised
// on (the stream has no marker), so everything pending is dropped with it.
class TMbapDeframer {
public:
    struct TDrop {
        QByteArray bytes;
        enum class TWhy { Protocol, Length } why = TWhy::Protocol;
        int value = 0;  // the protocol id or the length found
    };
    struct TOut {
        QList<TMbapFrame> frames;
        QList<TDrop> drops;
    };

    TOut feed(const QByteArray &bytes);
    void reset() { m_pending.clear(); }
    const QByteArray &pending() const { return m_pending; }

private:
    QByteArray m_pending;
};
