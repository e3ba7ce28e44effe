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
};

// Turns an answer into what actually goes out: nothing, a corrupted CRC, a late answer, an
// answer in two writes.
class FaultInjector {
public:
    FaultInjector(const FaultOptions &options, std::optional<quint32> seed);

    // `answer` carries its CRC; `turnaround` is the line's own pause before answering.
    std::vector<PacedChunk> shape(QByteArray answer, std::chrono::microseconds turnaround);

private:
    bool chance(double rate);

    FaultOptions m_options;
    QRandomGenerator m_random;
};
