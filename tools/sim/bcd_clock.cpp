/*
 * Translates between date-times and registers that hold two decimal digits per byte. The clock's
 * only state is its offset to the host time, so it advances without a timer and setting it means
 * decoding the registers and storing the difference.
 */
#include "bcd_clock.h"

namespace {

// 59 becomes 5 << 4 | 9 = 0x59; v must lie in 0..99 to fit the two digits.
quint8 toBcd(int v) { return quint8((v / 10) << 4 | (v % 10)); }

// -1 for a byte that is not two decimal digits.
int fromBcd(quint8 b) {
    const int hi = b >> 4, lo = b & 0x0F;
    return (hi > 9 || lo > 9) ? -1 : hi * 10 + lo;
}

}  // namespace

std::array<quint16, 4> BcdClock::registers(const QDateTime &now) const {
    const QDateTime t = now.addMSecs(m_offsetMs);
    const QDate d = t.date();
    const QTime c = t.time();
    return {quint16(toBcd(d.year() % 100) << 8 | toBcd(d.month())),
            quint16(toBcd(d.day()) << 8 | toBcd(c.hour())),
            quint16(toBcd(c.minute()) << 8 | toBcd(c.second())),
            quint16(d.dayOfWeek())};
}

// The day of week in regs[3] is ignored. Years map to 2000..2099: 0x2405 in regs[0] is May 2024.
// Digits that pass as BCD can still form no date, such as month 13, hence the second check.
std::optional<QDateTime> BcdClock::decode(const std::array<quint16, 4> &regs) {
    const int yy = fromBcd(quint8(regs[0] >> 8)), mo = fromBcd(quint8(regs[0]));
    const int dd = fromBcd(quint8(regs[1] >> 8)), hh = fromBcd(quint8(regs[1]));
    const int mi = fromBcd(quint8(regs[2] >> 8)), ss = fromBcd(quint8(regs[2]));
    if (yy < 0 || mo < 0 || dd < 0 || hh < 0 || mi < 0 || ss < 0) return std::nullopt;
    const QDate date(2000 + yy, mo, dd);
    const QTime time(hh, mi, ss);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time);
}

bool BcdClock::set(const std::array<quint16, 4> &regs, const QDateTime &now) {
    const auto t = decode(regs);
    if (!t) return false;
    m_offsetMs = now.msecsTo(*t);
    return true;
}
