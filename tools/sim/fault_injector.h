#pragma once
#include "output_pacer.h"

#include <QRandomGenerator>
#include <optional>
#include <vector>

struct FaultOptions {
    double noAnswerRate = 0;  // 0..1
    double badCrcRate = 0;    // 0..1
    int delayMs = 0;
    bool split = false;
    int splitAt = -1;  // bytes in the first write; -1 for half the answer
    int splitPauseMs = 100;
    int twiceMs = -1;    // every answer sent again this long after it (a repeater); -1 never
    int lateAnswer = 0;  // the answer held back (1 the first) and sent right before the next one; 0 none
};

// Turns an answer into what actually goes out: nothing, a corrupted CRC, a late answer, an
// answer in two writes, an answer sent twice, one held back until the next.
class FaultInjector {
public:
    FaultInjector(const FaultOptions &options, std::optional<quint32> seed);

    // `answer` carries its CRC; `turnaround` is the line's own pause before answering.
    std::vector<PacedChunk> shape(QByteArray answer, std::chrono::microseconds turnaround);

private:
    bool chance(double rate);

    FaultOptions m_options;
    QRandomGenerator m_random;
    int m_answers = 0;
    QByteArray m_held;
};
