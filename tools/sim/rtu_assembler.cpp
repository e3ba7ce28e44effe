/*
 * Cuts a byte stream into Modbus RTU requests. feed() appends to a buffer and lets take() emit
 * what is complete; bytes still waiting start the silence timer, whose expiry runs take() once
 * more to settle the remainder as a frame or as garbage.
 */
#include "rtu_assembler.h"

#include "crc16.h"

namespace {
// The longest RTU frame; a stream longer than that without a frame in it is garbage.
constexpr qsizetype MaxFrame = 256;
}

RtuAssembler::RtuAssembler(int silenceMs, QObject *parent) : QObject(parent) {
    m_silence.setSingleShot(true);
    m_silence.setInterval(silenceMs);
    connect(&m_silence, &QTimer::timeout, this, [this] { take(true); });
}

int RtuAssembler::requestLength(const QByteArray &buf, qsizetype at) {
    if (buf.size() - at < 2) return 0;
    switch (quint8(buf[at + 1])) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 8:
        return 8;
    case 7: case 11: case 12: case 17:
        return 4;
    case 15: case 16:
        // Seven bytes up to and including the byte count, the data, and two of CRC: a count of 4
        // gives 13.
        return buf.size() - at < 7 ? 0 : 9 + quint8(buf[at + 6]);
    default:
        return -1;
    }
}

void RtuAssembler::feed(const QByteArray &bytes) {
    m_buffer.append(bytes);
    take(false);
    // Each feed that leaves bytes waiting restarts the timer, so silence is measured from the
    // latest bytes.
    if (!m_buffer.isEmpty()) m_silence.start();
    else m_silence.stop();
}

void RtuAssembler::clear() {
    m_buffer.clear();
    m_silence.stop();
}

// Tries a frame at each position and moves on one byte when none fits. With FF before 01 03 00 00
// 00 01 84 0A, the first eight bytes fail the CRC, FF becomes garbage, and the next eight are a
// frame; the garbage is reported first to keep stream order.
void RtuAssembler::take(bool silence) {
    qsizetype at = 0;
    QByteArray garbage;
    while (at < m_buffer.size()) {
        const int len = requestLength(m_buffer, at);
        const qsizetype left = m_buffer.size() - at;
        if (len > 0 && left >= len) {
            if (hasValidModbusCrc(m_buffer.constData() + at, len)) {
                if (!garbage.isEmpty()) Q_EMIT dropped(std::exchange(garbage, {}));
                Q_EMIT frame(m_buffer.mid(at, len));
                at += len;
                continue;
            }
        } else if (!silence && left <= MaxFrame) {
            break;  // more bytes may complete it
        } else if (silence && left >= 4 && left <= MaxFrame &&
                   hasValidModbusCrc(m_buffer.constData() + at, left)) {
            // The silence ends a frame whose length its function does not tell.
            if (!garbage.isEmpty()) Q_EMIT dropped(std::exchange(garbage, {}));
            Q_EMIT frame(m_buffer.mid(at));
            at = m_buffer.size();
            break;
        }
        garbage.append(m_buffer[at]);
        ++at;
    }
    m_buffer.remove(0, at);
    if (silence) {
        garbage.append(m_buffer);
        m_buffer.clear();
    }
    if (!garbage.isEmpty()) Q_EMIT dropped(garbage);
}
