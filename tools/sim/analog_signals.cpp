/*
 * Computes raw analog readings on demand from the time since construction, so no timer has to
 * update them. A value set by hand takes precedence over the sine wave of its register.
 */
#include "analog_signals.h"

#include "device_profile.h"

#include <cmath>
#include <numbers>

AnalogSignals::AnalogSignals(bool analogKind, bool voltageFitted, bool currentFitted)
    : m_analog(analogKind), m_voltage(voltageFitted), m_current(currentFitted) {
    m_clock.start();
}

// The fixed value is looked up before the kind is considered, so an override answers even where
// drifting would give 0.
quint16 AnalogSignals::value(quint16 reg) const {
    if (const auto it = m_fixed.find(reg); it != m_fixed.end()) return it->second;
    return drifting(reg, double(m_clock.elapsed()) / 1000.0);
}

quint16 AnalogSignals::drifting(quint16 reg, double seconds) const {
    if (!m_analog) return 0;
    // At 75 s, a quarter of the 300 s period, the first temperature is 12500 + 60 = 12560, or 25.6
    // degrees. Centre plus or minus swing has to stay within 0..65535, or the cast wraps.
    const auto wave = [seconds](double centre, double swing, double periodS, double phase) {
        const double v = centre + swing * std::sin(2 * std::numbers::pi * seconds / periodS + phase);
        return quint16(std::lround(v));
    };
    switch (reg) {
    case reg::TemperatureBlock: return wave(12500, 60, 300, 0);      // 25.0 +- 0.6 degrees
    case reg::TemperatureBlock + 1: return wave(12380, 45, 420, 1);  // 23.8 +- 0.45 degrees
    case reg::VoltageBlock: return m_voltage ? wave(5000, 1500, 120, 0) : 0;
    case reg::VoltageBlock + 1: return m_voltage ? wave(3300, 800, 180, 2) : 0;
    case reg::CurrentBlock: return m_current ? wave(12000, 4000, 150, 0) : 0;
    case reg::CurrentBlock + 1: return m_current ? wave(8000, 2000, 200, 1) : 0;
    default: return 0;
    }
}
