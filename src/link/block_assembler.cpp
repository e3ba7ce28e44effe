#include "link/block_assembler.h"

#include "base/process_state.h"
#include "link/answer_assembler.h"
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

int TBlockAssembler::completeAnswerLength(const QByteArray &bytes) {
    // The console may send any function: whatever it was, its exception
    // answer is five bytes.
    const bool exception = bytes.size() >= 2 && (quint8(bytes[1]) & 0x80);
    const int n = exception ? 5 : TAnswerAssembler::frameLength(bytes);
    return n > 0 && crcTrailerGood(bytes, 0, n) ? n : 0;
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
