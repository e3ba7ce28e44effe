/*
 * Converts requests and answers between the RTU and MBAP forms, tells which form a run of bytes
 * opens with, and cuts a TCP stream into MBAP frames. Where bytes fit both forms, a good CRC
 * decides for RTU. Only the deframer keeps state, the unfinished tail between calls.
 */
#include "link/mbap_frame.h"

#include "link/answer_assembler.h"
#include "link/modbus_frame.h"

namespace {

// High byte first; the caller must have checked that at + 1 is inside `b`.
quint16 word(const QByteArray &b, qsizetype at) { return quint16(quint8(b[at]) << 8 | quint8(b[at + 1])); }

void putWord(QByteArray &b, quint16 w) {
    b.append(char(w >> 8));
    b.append(char(w & 0xFF));
}

}  // namespace

QString tcpFramingName(TTcpFraming framing) {
    return framing == TTcpFraming::Mbap ? QStringLiteral("mbap") : QStringLiteral("rtu");
}

std::optional<TTcpFraming> tcpFramingFromName(const QString &name) {
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("rtu")) return TTcpFraming::Rtu;
    if (n == QLatin1String("mbap")) return TTcpFraming::Mbap;
    return std::nullopt;
}

QByteArray mbapWrap(quint16 transaction, const QByteArray &rtuWithoutCrc) {
    QByteArray out;
    // One less than the header size, as the unit id is already the first byte of the RTU frame: 6
    // bytes in give 12 out, with length field 6.
    out.reserve(MbapHeaderSize - 1 + rtuWithoutCrc.size());
    putWord(out, transaction);
    putWord(out, 0);
    // The length counts the unit id and the PDU: the whole RTU frame without its CRC.
    putWord(out, quint16(rtuWithoutCrc.size()));
    out.append(rtuWithoutCrc);
    return out;
}

QByteArray mbapToRtu(const TMbapFrame &frame) {
    QByteArray rtu;
    rtu.append(char(frame.unit));
    rtu.append(frame.pdu);
    return appendCrc(rtu);
}

bool startsWithMbapFrame(const QByteArray &bytes) {
    if (bytes.size() < MbapHeaderSize + 1) return false;
    const int length = word(bytes, 4);
    if (word(bytes, 2) != 0 || length < 2 || length > MbapMaxLength) return false;
    // The length counts from the unit id at offset 6, so a length of 5 needs 11 bytes.
    if (bytes.size() < 6 + length) return false;
    // An RTU answer may look like a header by chance; a good CRC says it is one.
    return !startsWithRtuFrame(bytes);
}

bool startsLikeMbapAnswerTo(const QByteArray &bytes, const QByteArray &request) {
    if (startsWithMbapFrame(bytes)) return true;
    if (bytes.size() < MbapHeaderSize || request.size() < 2 || bytes.left(2) != request.left(2)) return false;
    const int length = word(bytes, 4);
    return word(bytes, 2) == 0 && length >= 2 && length <= MbapMaxLength && !startsWithRtuFrame(bytes);
}

bool startsWithRtuFrame(const QByteArray &bytes) {
    const int length = TAnswerAssembler::frameLength(bytes);
    // Five bytes are address, function, one byte and the CRC; a frame not yet whole fails the
    // trailer check.
    return length >= 5 && crcTrailerGood(bytes, 0, length);
}

TMbapDeframer::TOut TMbapDeframer::feed(const QByteArray &bytes) {
    TOut out;
    m_pending += bytes;
    // Six bytes reach the end of the length field; one read may bring several frames.
    while (m_pending.size() >= 6) {
        const quint16 protocol = word(m_pending, 2);
        const int length = word(m_pending, 4);
        if (protocol != 0) {
            out.drops.append({m_pending, TDrop::TWhy::Protocol, protocol});
            m_pending.clear();
            break;
        }
        if (length < 2 || length > MbapMaxLength) {
            out.drops.append({m_pending, TDrop::TWhy::Length, length});
            m_pending.clear();
            break;
        }
        // The partial frame stays pending until a later call completes it.
        if (m_pending.size() < 6 + length) break;
        TMbapFrame f;
        f.transaction = word(m_pending, 0);
        f.protocol = protocol;
        f.unit = quint8(m_pending[6]);
        // The length includes the unit id: 6 means a 5-byte PDU, and 12 bytes leave the buffer.
        f.pdu = m_pending.mid(MbapHeaderSize, length - 1);
        out.frames.append(f);
        m_pending.remove(0, 6 + length);
    }
    return out;
}
