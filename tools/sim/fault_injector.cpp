#include "fault_injector.h"

#include <algorithm>

FaultInjector::FaultInjector(const FaultOptions &options, std::optional<quint32> seed)
    : m_options(options), m_random(seed ? *seed : QRandomGenerator::global()->generate()) {}

bool FaultInjector::chance(double rate) {
    if (rate <= 0) return false;
    if (rate >= 1) return true;
    return m_random.generateDouble() < rate;
}

std::vector<PacedChunk> FaultInjector::shape(QByteArray answer, std::chrono::microseconds turnaround) {
    if (answer.isEmpty() || chance(m_options.noAnswerRate)) return {};
    if (chance(m_options.badCrcRate)) answer[answer.size() - 1] = char(quint8(answer.back()) ^ 0xFF);
    const std::chrono::microseconds pause = turnaround + std::chrono::milliseconds(m_options.delayMs);
    if (!m_options.split || answer.size() < 2) return {{answer, pause}};
    const qsizetype first = std::clamp<qsizetype>(m_options.splitAt > 0 ? m_options.splitAt : answer.size() / 2, 1,
                                                  answer.size() - 1);
    return {{answer.left(first), pause}, {answer.mid(first), std::chrono::milliseconds(m_options.splitPauseMs)}};
}
