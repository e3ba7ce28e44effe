#pragma once
#include <QtGlobal>
#include <array>
#include <functional>

// What the eight logic commands see and drive.
struct LogicPoints {
    int points = 4;          // digital inputs and outputs fitted
    quint8 inputs = 0;       // bit i = input i + 1
    quint8 outputs = 0;      // bit i = output i + 1
    std::function<quint16(quint16 reg)> analog;  // raw value of an analog holding register
};

// Runs the controller's logic commands (registers 142..173, four per command):
// byte 0 input, byte 1 output, byte 2 action (1 open, 2 close, 3 toggle), byte 3 condition
// (1 follow, 2 inverted follow, 3 value >= threshold, 4 value <= threshold, 0xFF button),
// bytes 4-5 threshold in the input's own raw encoding.
class LogicEngine {
public:
    static constexpr int Commands = 8;
    using CommandRegisters = std::array<quint16, 4 * Commands>;

    // One pass over all commands; returns the output bits afterwards. Followers set their
    // output on every pass; thresholds act when their condition becomes true; buttons act
    // when their input rises.
    quint8 run(const CommandRegisters &regs, const LogicPoints &io);
    // A rewritten command starts afresh: a threshold already met acts on the next pass.
    void forget(int command) { m_met[size_t(command)] = false; }

private:
    std::array<bool, Commands> m_met{};
    quint8 m_lastInputs = 0;
    bool m_seenInputs = false;
};
