#include "link/block_assembler.h"

#include "base/process_state.h"

TBlockAssembler::TBlockAssembler(QObject *parent) : QObject(parent) {
    m_silence.setSingleShot(true);
    m_silence.setInterval(20);
    connect(&m_silence, &QTimer::timeout, this, &TBlockAssembler::lineSilent);
}

TBlockAssembler::THandOver TBlockAssembler::handOverFor(quint8 linkMode) {
    switch (linkMode) {
    case TProcessState::LinkXModem: return THandOver::OnArrival;
    default: return THandOver::Silence;
    }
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
        if (m_pending.size() >= MaxBlock) handOn(MaxBlock);
        else break;
    }
    // Every arrival restarts the silence; the rest ends only after a quiet line.
    if (m_pending.isEmpty()) m_silence.stop();
    else m_silence.start();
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
