#include "link/block_assembler.h"

TBlockAssembler::TBlockAssembler(QObject *parent) : QObject(parent) {
    m_silence.setSingleShot(true);
    m_silence.setInterval(20);
    connect(&m_silence, &QTimer::timeout, this, &TBlockAssembler::flush);
}

void TBlockAssembler::feed(const QByteArray &bytes) {
    if (bytes.isEmpty()) return;
    m_pending += bytes;
    while (m_pending.size() >= MaxBlock) {
        const QByteArray full = m_pending.left(MaxBlock);
        m_pending.remove(0, MaxBlock);
        Q_EMIT block(full);
    }
    // Every arrival restarts the silence; a block ends only after a quiet line.
    if (m_pending.isEmpty()) m_silence.stop();
    else m_silence.start();
}

void TBlockAssembler::reset() {
    m_silence.stop();
    m_pending.clear();
}

void TBlockAssembler::flush() {
    if (m_pending.isEmpty()) return;
    const QByteArray out = m_pending;
    m_pending.clear();
    Q_EMIT block(out);
}
