#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>

// The one-shot commands of the command strip, as the frames they write.
namespace DeviceCommands {

constexpr quint16 CommandRegister = 179;  // 0x00B3, written with function 6
constexpr quint16 ClockRegister = 106;    // 0x006A, 4 registers, function 16

enum TCommandCode : quint16 {
    CmdRestart = 0x0001,
    CmdRestoreDefaults = 0x0002,
};

// Write-single-register of a command code: addr 06 00 B3 hi lo.
QByteArray commandFrame(quint8 devId, TCommandCode code);

// The eight clock bytes: year within the century, month, day, hour, minute,
// second as BCD, then 0 and the day of the week (1 Monday .. 7 Sunday).
QByteArray clockData(const QDateTime &local);
// Write-multiple-registers of the clock: addr 10 00 6A 00 04 08 + clockData.
QByteArray clockFrame(quint8 devId, const QDateTime &local);

// The controller's built-in web page. Only a dotted IPv4 address is opened:
// anything else (no network device picked yet, a host name) would hand the
// browser something that is not this controller.
struct TWebPageTarget {
    QString url;    // "http://" + address when accepted
    QString error;  // the message for the operator when refused
    bool ok() const { return error.isEmpty(); }
};
TWebPageTarget webPageTarget(const QString &deviceIp);

}  // namespace DeviceCommands
