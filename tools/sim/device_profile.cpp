/*
 * Decides which register blocks a product kind answers and accepts, and lays out text, IPv4
 * addresses and factory settings in the register array. The access checks take a block as a whole,
 * so one register out of place refuses all of it. The parameter ranges defined here also drive
 * saving, loading and resetting elsewhere, so they must stay in step with the served ranges.
 */
#include "device_profile.h"

namespace {

// The block has to fit inside a single range; one that spans two is refused even if they adjoin.
// The end is computed as int so that a high address plus a count cannot wrap at 65536.
bool inAny(const std::vector<RegisterRange> &ranges, quint16 first, quint16 count) {
    const int last = int(first) + int(count) - 1;
    for (const auto &r : ranges)
        if (first >= r.first && last < int(r.first) + int(r.count)) return true;
    return false;
}

// In addresses: 106 to 109, 142 to 220 and 4096 to 4302.
const std::vector<RegisterRange> &commonServed() {
    // Clock; logic commands through the calibrations; the network and text parameters.
    static const std::vector<RegisterRange> ranges{{106, 4}, {142, 79}, {4096, 207}};
    return ranges;
}

}  // namespace

QString DeviceProfile::productName() const {
    switch (kind) {
    case 11: return QStringLiteral("TR8-LW");
    case 12: return QStringLiteral("TR8-LC");
    case 13: return QStringLiteral("TR4-LW");
    default: return QStringLiteral("TR4-LC");
    }
}

bool DeviceProfile::serves(quint16 first, quint16 count) const {
    // Without this, a count of 0 would put the block's end before its start and could pass
    // inAny().
    if (count == 0) return false;
    if (inAny(commonServed(), first, count)) return true;
    return isAnalog() && inAny({{reg::TemperatureBlock, reg::AnalogEnd - reg::TemperatureBlock}}, first, count);
}

bool DeviceProfile::writable(quint16 first, quint16 count) const {
    if (!serves(first, count)) return false;
    const int last = int(first) + int(count) - 1;
    // One shared register is enough to refuse: 178 with count 3 ends at 180, the software version.
    const auto overlaps = [&](int a, int b) { return first <= b && last >= a; };
    return !overlaps(reg::TemperatureBlock, reg::AnalogEnd - 1) &&
           !overlaps(reg::SoftwareVersion, reg::HardwareVersion);
}

const std::vector<RegisterRange> &DeviceProfile::parameterRanges() {
    // 179 to 181 (command, versions) are not parameters.
    static const std::vector<RegisterRange> ranges{{142, 37}, {182, 39}, {4096, 207}};
    return ranges;
}

// "ZEQ" becomes 0x5A45, 0x5100. Text longer than twice the count is cut at a byte, and a field
// filled completely has no terminating zero.
void putText(HoldingRegisters &regs, quint16 first, quint16 count, const QByteArray &utf8) {
    for (int i = 0; i < count; ++i) {
        const int hi = 2 * i, lo = 2 * i + 1;
        const quint8 h = hi < utf8.size() ? quint8(utf8[hi]) : 0;
        const quint8 l = lo < utf8.size() ? quint8(utf8[lo]) : 0;
        regs[first + i] = quint16(h << 8 | l);
    }
}

QByteArray takeText(const HoldingRegisters &regs, quint16 first, quint16 count) {
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out.append(char(regs[first + i] >> 8));
        out.append(char(regs[first + i] & 0xFF));
    }
    // A completely filled field has no zero, so all its bytes are returned.
    const qsizetype nul = out.indexOf('\0');
    return nul >= 0 ? out.left(nul) : out;
}

void putIpv4(HoldingRegisters &regs, quint16 first, quint8 a, quint8 b, quint8 c, quint8 d) {
    regs[first] = quint16(a << 8 | b);
    regs[first + 1] = quint16(c << 8 | d);
}

void fillFactoryParameters(HoldingRegisters &regs, const DeviceProfile &profile, const QString &name,
                           int address, quint16 tcpPort) {
    // Only the parameter ranges are cleared, so versions and clock cells in the array keep their
    // contents; replug() relies on this for the versions.
    for (const auto &r : DeviceProfile::parameterRanges())
        for (int i = 0; i < r.count; ++i) regs[r.first + i] = 0;

    // 9600 baud, 8 data bits, no parity, 1 stop bit.
    regs[174] = 0x0025;
    regs[175] = 0x8003;
    regs[reg::Rs485Mode] = 2;
    regs[reg::ModbusAddress] = quint16(address);
    regs[reg::WorkMode] = 1;
    regs[reg::OutputHold] = quint16(OutputHold::AcrossRestart);
    // Calibrations: slope 1000 (x1.000), offset 0.
    for (quint16 a : {183, 199, 201, 215, 217}) regs[a] = 1000;

    if (profile.isCellular()) putText(regs, reg::ApnAddress, 11, "CMNET");
    regs[4129] = 1;  // Wi-Fi as access point
    putText(regs, 4130, 16, name.toUtf8());
    putText(regs, 4146, 16, "12345678");
    regs[4162] = 1;  // WAN
    regs[4163] = 4;  // no registration packet
    putIpv4(regs, 4164, 192, 168, 4, 1);
    putIpv4(regs, 4166, 255, 255, 255, 0);
    regs[4170] = 1;  // DHCP
    putIpv4(regs, 4171, 192, 168, 1, 50);
    putIpv4(regs, 4173, 255, 255, 255, 0);
    putIpv4(regs, 4175, 192, 168, 1, 1);
    putIpv4(regs, 4177, 114, 114, 114, 114);
    putText(regs, 4181, 32, "192.168.1.100");
    regs[4213] = 8234;
    regs[reg::TcpServerPort] = tcpPort;
    putText(regs, 4216, 8, "admin");
    putText(regs, 4224, 8, "admin");
    putText(regs, reg::DeviceName, reg::DeviceNameCount, name.toUtf8());
    putText(regs, 4282, 20, "ZEQ");
    regs[4302] = 1;
}
