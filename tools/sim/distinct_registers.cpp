/*
 * Overwrites a controller's parameters and versions with values computed from their addresses.
 */
#include "distinct_registers.h"

#include "controller.h"

// Address 142 gives 142 / 94 = 1 and 142 % 94 = 48, hence 0x22 and 0x51, or 0x2251.
quint16 distinctValue(quint16 address) {
    // Two printable characters (0x21 to 0x7E): unique for the first 8836 addresses.
    const int hi = 0x21 + (address / 94) % 94;
    const int lo = 0x21 + address % 94;
    return quint16(hi << 8 | lo);
}

void fillDistinct(Controller &controller) {
    auto ranges = DeviceProfile::parameterRanges();
    ranges.push_back({reg::SoftwareVersion, 2});
    QString error;
    for (const RegisterRange &r : ranges) {
        for (quint16 a = r.first; a < r.first + r.count; ++a) {
            if (a == reg::ModbusAddress || a == reg::Command || a == reg::TcpServerPort) continue;
            // poke() is used because writeHolding() refuses the versions.
            controller.poke(a, {distinctValue(a)}, &error);
        }
    }
}
