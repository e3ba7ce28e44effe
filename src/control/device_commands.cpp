#include "control/device_commands.h"

#include "base/ipv4_text.h"
#include "base/resource_strings.h"
#include "link/modbus_frame.h"

namespace DeviceCommands {

namespace {
char bcd(int value) { return char(((value / 10) % 10) << 4 | (value % 10)); }
}  // namespace

QByteArray commandFrame(quint8 devId, TCommandCode code) {
    return writeRegisterFrame(devId, CommandRegister, quint16(code));
}

QByteArray clockData(const QDateTime &local) {
    const QDate d = local.date();
    const QTime t = local.time();
    QByteArray data(8, '\0');
    data[0] = bcd(d.year() % 100);
    data[1] = bcd(d.month());
    data[2] = bcd(d.day());
    data[3] = bcd(t.hour());
    data[4] = bcd(t.minute());
    data[5] = bcd(t.second());
    data[6] = 0;
    data[7] = char(d.dayOfWeek());  // Qt counts 1 = Monday .. 7 = Sunday, as the controller does
    return data;
}

QByteArray clockFrame(quint8 devId, const QDateTime &local) {
    return writeRegistersFrame(devId, ClockRegister, clockData(local));
}

TWebPageTarget webPageTarget(const QString &deviceIp) {
    TWebPageTarget target;
    if (deviceIp.isEmpty()) {
        target.error = resStr(QStringLiteral("resNoNetDevice"));
    } else if (const auto address = parseIpv4(deviceIp)) {
        // A browser reads a field with a leading zero as octal: the address
        // goes out without them.
        target.url = QStringLiteral("http://") + ipv4Text(*address);
    } else {
        target.error = resStr(QStringLiteral("resBadDeviceIp")).arg(deviceIp);
    }
    return target;
}

}  // namespace DeviceCommands
