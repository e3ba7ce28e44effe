#pragma once
#include <QDateTime>
#include <array>
#include <optional>

// The controller's clock: it runs from the last time set, as an offset to the host's local time.
class BcdClock {
public:
    // Four registers: yy mm dd hh mi ss (BCD), 0, day of week (1 = Monday .. 7 = Sunday).
    std::array<quint16, 4> registers(const QDateTime &now = QDateTime::currentDateTime()) const;
    // False (and the clock unchanged) when the registers do not hold a valid date and time.
    bool set(const std::array<quint16, 4> &regs, const QDateTime &now = QDateTime::currentDateTime());

    qint64 offsetMs() const { return m_offsetMs; }
    void setOffsetMs(qint64 ms) { m_offsetMs = ms; }

    static std::optional<QDateTime> decode(const std::array<quint16, 4> &regs);

private:
    qint64 m_offsetMs = 0;
};
