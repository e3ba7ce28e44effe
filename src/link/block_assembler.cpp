#include "link/block_assembler.h"

#include "base/process_state.h"
#include "link/modbus_frame.h"

TBlockAssembler::TBlockAssembler(QObject *parent) : QObject(parent) {
    m_silence.setInterval(20);
    connect(&m_silence, &TQuietWatch::quiet, this, &TBlockAssembler::lineSilent);
}

TBlockAssembler::THandOver TBlockAssembler::handOverFor(quint8 linkMode) {
    switch (linkMode) {
    case TProcessState::LinkSearch:
    case TProcessState::LinkModbus: return THandOver::CompleteAnswer;
    case TProcessState::LinkXModem: return THandOver::OnArrival;
    default: return THandOver::Silence;
    }
}

int TBlockAssembler::answerLength(const QByteArray &bytes) {
    if (bytes.size() < 2) return 0;
    const quint8 function = quint8(bytes[1]);
    if (function & 0x80) return 5;
    switch (function) {
    case 1: case 2: case 3: case 4:
        return bytes.size() < 3 ? 0 : 5 + quint8(bytes[2]);
    case 5: case 6: case 15: case 16:
        return 8;
    default:
        return -1;
    }
}

int TBlockAssembler::completeAnswerLength(const QByteArray &bytes) {
    const int n = answerLength(bytes);
    if (n <= 0 || bytes.size() < n) return 0;
    // The CRC trailer goes low byte first.
    const quint16 trailer = quint16(quint8(bytes[n - 2]) | quint8(bytes[n - 1]) << 8);
    return CRCCheck(bytes, n - 2) == trailer ? n : 0;
}

void TBlockAssembler::feed(const QByteArray &bytes) {
    if (bytes.isEmpty()) return;
    m_pending += bytes;
    for (;;) {
        if (m_pending.isEmpty()) break;
        if (m_handOver == THandOver::OnArrival) {
            handOn(qMin<qsizetype>(m_pending.size(), MaxBlock));
            continue;
        }
        // Bytes after a whole answer start the next block; they do not spoil it.
        const int answer = m_handOver == THandOver::CompleteAnswer ? completeAnswerLength(m_pending) : 0;
        if (answer > 0) handOn(answer);
        else if (m_pending.size() >= MaxBlock) handOn(MaxBlock);
        else break;
    }
    // Every arrival restarts the silence; the rest ends only after a quiet line.
    // The watch runs on after a whole answer, as the next one is not far.
    if (m_silence.isActive()) m_silence.touch();
    else if (!m_pending.isEmpty()) m_silence.start();
}

void TBlockAssembler::lineSilent() {
    m_silence.stop();
    if (!m_pending.isEmpty()) handOn(m_pending.size());
}

void TBlockAssembler::reset() {
    m_silence.stop();
    m_pending.clear();
}

void TBlockAssembler::handOn(qsizetype count) {
    // Taken out before the signal: its receivers may feed more.
    const QByteArray out = m_pending.left(count);
    m_pending.remove(0, count);
    Q_EMIT block(out);
}
