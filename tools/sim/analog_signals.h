#pragma once
#include <QElapsedTimer>
#include <QtGlobal>
#include <map>

// Raw values of the analog blocks, in the encodings of the IO panel: temperature as hundredths
// of a degree plus 10000, voltage in millivolts, current in microamperes. They drift slowly
// around plausible values unless a value was set by hand.
class AnalogSignals {
public:
    AnalogSignals(bool analogKind, bool voltageFitted, bool currentFitted);

    quint16 value(quint16 reg) const;
    void override(quint16 reg, quint16 raw) { m_fixed[reg] = raw; }
    void release(quint16 reg) { m_fixed.erase(reg); }

private:
    quint16 drifting(quint16 reg, double seconds) const;

    bool m_analog, m_voltage, m_current;
    std::map<quint16, quint16> m_fixed;
    QElapsedTimer m_clock;
};
