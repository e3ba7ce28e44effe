/*
 * Turns one snapshot of inputs and outputs into new output bits. The commands run in order on the
 * outputs left by the ones before, so when two drive the same output in one pass, the later one
 * decides. Thresholds and buttons act on a change, which is why the engine carries met flags and
 * the last inputs from pass to pass.
 */
#include "logic_engine.h"

#include "device_profile.h"

namespace {

enum Condition : quint8 { Follow = 1, InvertedFollow = 2, AtLeast = 3, AtMost = 4, Button = 0xFF };
enum Action : quint8 { Open = 1, Close = 2, Toggle = 3 };

quint8 act(quint8 outputs, int out, quint8 action) {
    const quint8 bit = quint8(1u << out);
    switch (action) {
    case Open: return quint8(outputs & ~bit);
    case Close: return quint8(outputs | bit);
    case Toggle: return quint8(outputs ^ bit);
    default: return outputs;
    }
}

}  // namespace

quint8 LogicEngine::run(const CommandRegisters &regs, const LogicPoints &io) {
    quint8 out = io.outputs;
    // On the first pass the inputs are their own predecessor, so a button already held then does
    // not count as a rise.
    const quint8 previousInputs = m_seenInputs ? m_lastInputs : io.inputs;
    for (int n = 0; n < Commands; ++n) {
        const quint8 input = quint8(regs[size_t(4 * n)] >> 8);
        const int output = regs[size_t(4 * n)] & 0xFF;
        const quint8 action = quint8(regs[size_t(4 * n + 1)] >> 8);
        const quint8 condition = quint8(regs[size_t(4 * n + 1)] & 0xFF);
        const quint16 threshold = regs[size_t(4 * n + 2)];
        if (output >= io.points) continue;

        switch (condition) {
        case Follow:
        case InvertedFollow: {
            // Code 0x21 gives di 1, the second input; buttons count from 0x30 instead.
            const int di = input - 0x20;
            if (di < 0 || di >= io.points) break;
            const bool level = (io.inputs >> di) & 1;
            out = act(out, output, (level != (condition == InvertedFollow)) ? Close : Open);
            break;
        }
        case AtLeast:
        case AtMost: {
            // The input code is the analog value's own holding register.
            if (input < reg::TemperatureBlock || input >= reg::AnalogEnd || !io.analog) break;
            const quint16 v = io.analog(input);
            const bool met = condition == AtLeast ? v >= threshold : v <= threshold;
            // A toggle fires once while the value stays past the threshold, and again only after a
            // pass where the condition was false.
            if (met && !m_met[size_t(n)]) out = act(out, output, action);
            m_met[size_t(n)] = met;
            break;
        }
        case Button: {
            const int di = input - 0x30;
            if (di < 0 || di >= io.points) break;
            const bool rose = ((io.inputs >> di) & 1) && !((previousInputs >> di) & 1);
            if (rose) out = act(out, output, action);
            break;
        }
        default: break;
        }
    }
    // Stored after the loop, so all buttons of one pass compare with the same earlier inputs.
    m_lastInputs = io.inputs;
    m_seenInputs = true;
    return out;
}
