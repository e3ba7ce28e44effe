/*
 * Turns one finished answer into a timed list of writes, applying the configured faults in a fixed
 * order: drop, corrupt, hold back, split, repeat. The answer counter and the held answer persist
 * between calls.
 */
#include "fault_injector.h"

#include <algorithm>
#include <utility>

FaultInjector::FaultInjector(const FaultOptions &options, std::optional<quint32> seed)
    : m_options(options), m_random(seed ? *seed : QRandomGenerator::global()->generate()) {}

bool FaultInjector::chance(double rate) {
    // Rates of 0 and 1 draw no random number, so a disabled fault does not shift a seeded
    // sequence.
    if (rate <= 0) return false;
    if (rate >= 1) return true;
    return m_random.generateDouble() < rate;
}

std::vector<PacedChunk> FaultInjector::shape(QByteArray answer, std::chrono::microseconds turnaround) {
    if (answer.isEmpty() || chance(m_options.noAnswerRate)) return {};
    if (chance(m_options.badCrcRate)) answer[answer.size() - 1] = char(quint8(answer.back()) ^ 0xFF);
    // Dropped answers are not counted. Counting starts at 1, so a lateAnswer of 0 never matches.
    if (++m_answers == m_options.lateAnswer) {
        m_held = answer;
        return {};
    }
    const std::chrono::microseconds pause = turnaround + std::chrono::milliseconds(m_options.delayMs);
    std::vector<PacedChunk> out;
    if (!m_held.isEmpty()) {
        // The late one goes first, right before the answer it now precedes.
        out.push_back({std::exchange(m_held, {}), pause});
        out.push_back({answer, std::chrono::microseconds(0)});
    } else if (!m_options.split || answer.size() < 2) {
        out.push_back({answer, pause});
    } else {
        // The clamp keeps both parts non-empty: an 8-byte answer with splitAt 20 goes out as 7
        // bytes and 1.
        const qsizetype first = std::clamp<qsizetype>(m_options.splitAt > 0 ? m_options.splitAt : answer.size() / 2,
                                                      1, answer.size() - 1);
        out.push_back({answer.left(first), pause});
        out.push_back({answer.mid(first), std::chrono::milliseconds(m_options.splitPauseMs)});
    }
    if (m_options.twiceMs >= 0) out.push_back({answer, std::chrono::milliseconds(m_options.twiceMs)});
    return out;
}
