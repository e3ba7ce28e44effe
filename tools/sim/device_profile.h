#pragma once
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

// Register addresses of the controller, as its firmware lays them out.
namespace reg {
constexpr quint16 Coils = 0;
constexpr quint16 Inputs = 32;
constexpr quint16 TemperatureBlock = 80;
constexpr quint16 VoltageBlock = 88;
constexpr quint16 CurrentBlock = 96;
constexpr quint16 AnalogEnd = 104;  // one past the current block
constexpr quint16 Clock = 106;
constexpr quint16 ClockCount = 4;
constexpr quint16 LogicFirst = 142;
constexpr quint16 LogicCount = 8;
constexpr quint16 SerialSettings = 174;
constexpr quint16 Rs485Mode = 176;
constexpr quint16 ModbusAddress = 177;
constexpr quint16 WorkMode = 178;
constexpr quint16 Command = 179;
constexpr quint16 SoftwareVersion = 180;
constexpr quint16 HardwareVersion = 181;
constexpr quint16 OutputHold = 182;
constexpr quint16 TemperatureCalibration = 183;
constexpr quint16 ApnAddress = 4096;
constexpr quint16 TcpServerPort = 4214;
constexpr quint16 DeviceName = 4232;
constexpr quint16 DeviceNameCount = 16;
}  // namespace reg

// Codes written to the command register.
enum class DeviceCommand : quint16 { Restart = 1, RestoreDefaults = 2 };

// Output-hold choices in register 182.
enum class OutputHold : quint16 { Always = 1, AcrossRestart = 2, Never = 3 };

struct RegisterRange {
    quint16 first;
    quint16 count;
    bool contains(quint16 a) const { return a >= first && a - first < count; }
};

// What one product kind has: its points, its analog inputs and the registers its firmware serves.
struct DeviceProfile {
    int kind = 13;
    bool voltageFitted = true;
    bool currentFitted = false;

    bool isAnalog() const { return kind == 13 || kind == 14; }
    bool isCellular() const { return kind == 12 || kind == 14; }
    int points() const { return isAnalog() ? 4 : 8; }
    QString productName() const;  // "TR4-LW"

    // Holding registers answered at all; everything else gets "illegal data address".
    bool serves(quint16 first, quint16 count) const;
    // Served registers a master may write (the analog values and versions are read-only).
    bool writable(quint16 first, quint16 count) const;
    // The parameter registers kept in the state file and reset by "restore defaults".
    static const std::vector<RegisterRange> &parameterRanges();

    static bool validKind(int kind) { return kind >= 11 && kind <= 14; }
};

using HoldingRegisters = std::array<quint16, 65536>;

// Puts text into registers as UTF-8, two bytes per register, high byte first, zero-filled.
void putText(HoldingRegisters &regs, quint16 first, quint16 count, const QByteArray &utf8);
// The zero-terminated UTF-8 bytes held in registers.
QByteArray takeText(const HoldingRegisters &regs, quint16 first, quint16 count);
void putIpv4(HoldingRegisters &regs, quint16 first, quint8 a, quint8 b, quint8 c, quint8 d);

// Factory parameters of a controller of this profile named `name` at `address`.
void fillFactoryParameters(HoldingRegisters &regs, const DeviceProfile &profile, const QString &name,
                           int address, quint16 tcpPort);
