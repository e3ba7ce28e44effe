/*
 * Holds the simulated cloud's accounts and devices in memory and answers who may see which device.
 * Data enters as JSON text, either the built-in set or a file's, and Load checks it before it
 * replaces what was there. Lookups are linear searches that hand out pointers into the stored
 * lists, so a pointer is good only until those lists are loaded again or changed in size. Access
 * rests on each account's list of device ids, in which "*" stands for all devices.
 */
#include "cloud_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace {

QJsonObject point(int id, const QString &name, int type, const QString &unit, int writeRead, const QString &value,
                  bool changes = false) {
    QJsonObject p{{"id", id}, {"name", name}, {"type", type}, {"value", value}};
    // A null string leaves the key out, while an empty but non-null one would be written as an
    // empty unit. Load keeps the same difference through its optional fields.
    if (!unit.isNull()) p.insert("unit", unit);
    if (writeRead >= 0) p.insert("writeRead", writeRead);
    if (changes) p.insert("changes", true);
    return p;
}

constexpr int kNoAccess = -1;  // description without "writeRead"

QJsonObject slave(const QString &index, const QString &name, const QJsonArray &points) {
    return QJsonObject{{"slaveIndex", index}, {"slaveName", name}, {"points", points}};
}

// A controller with four inputs, four outputs and two temperatures.
QJsonArray ioPoints(int n) {
    QJsonArray a;
    // The start value varies by device: n = 4 gives "24.5", n = 7 gives "20.5".
    a.append(point(1, "Temperature 1", 0, QString::fromUtf8("\u2103"), 0, QString::number(20 + n % 7) + ".5", true));
    a.append(point(2, "Temperature 2", 0, QString::fromUtf8("\u2103"), 0, "18.0"));
    // Inputs take ids 11 to 14 and outputs 21 to 24, so ids stay unique within the slave, which
    // FindPoint needs to reach each point. Only the first input starts at "1" and changes by
    // itself.
    for (int i = 1; i <= 4; ++i) a.append(point(10 + i, QString("Input %1").arg(i), 1, QString(), 0, i == 1 ? "1" : "0", i == 1));
    for (int i = 1; i <= 4; ++i) a.append(point(20 + i, QString("Output %1").arg(i), 1, QString(), 1, "0"));
    a.append(point(30, "Set point", 0, QString::fromUtf8("\u2103"), 1, "25"));
    return a;
}

}  // namespace

// Returned as text, not as objects, so the built-in data passes through the same Load as a user's
// file and can be printed as a model for one.
QByteArray TCloudData::DefaultJson() {
    QJsonArray devices;
    // The first device shows every kind of row: read-only value, editable
    // value, read-only and switchable on/off, a point with no row (access 2)
    // and a description without a unit.
    devices.append(QJsonObject{
        {"devid", "ZEQ2026000001"}, {"name", "TR4-LW Boiler room"}, {"onlineStatus", 1},
        {"slaves", QJsonArray{
             slave("1", "Controller",
                   QJsonArray{point(1, "Temperature 1", 0, QString::fromUtf8("\u2103"), 0, "23.5", true),
                              point(2, "Voltage 1", 0, "V", 1, "5.00"),
                              point(3, "Input 1", 1, QString(), 0, "1", true),
                              point(4, "Output 1", 1, QString(), 1, "0"),
                              point(5, "Pulse counter", 0, "pcs", 2, "17", true),
                              point(6, "Mode", 0, QString(), 0, "auto")}),
             slave("2", "Energy meter", QJsonArray{point(1, "Power", 0, "kW", 0, "1.20", true),
                                                   point(2, "Relay", 1, QString(), 1, "1")})}}});
    // Its first description lacks "writeRead", so it gets no title row.
    devices.append(QJsonObject{
        {"devid", "ZEQ2026000002"}, {"name", "TR8-LC Pump station"}, {"onlineStatus", 1}, {"flaps", true},
        {"slaves", QJsonArray{slave("1", "Controller",
                                    QJsonArray{point(1, "Status word", 0, QString(), kNoAccess, "0"),
                                               point(2, "Pump", 1, QString(), 1, "1"),
                                               point(3, "Level", 0, "m", 0, "2.40", true)})}}});
    // An off-line device with names outside ASCII, which tests text handling along the whole way
    // to the client.
    devices.append(QJsonObject{
        {"devid", "ZEQ2026000003"}, {"name", QString::fromUtf8("\u4ed3\u5e93\u6e29\u63a7")}, {"onlineStatus", 0},
        {"slaves", QJsonArray{slave("1", QString::fromUtf8("\u4e3b\u673a"),
                                    QJsonArray{point(1, QString::fromUtf8("\u6e29\u5ea6"), 0,
                                                     QString::fromUtf8("\u2103"), 0, "12.5", true),
                                               point(2, QString::fromUtf8("\u98ce\u673a"), 1, QString(), 1, "0")})}}});
    // Brings the total to 30 devices. The number is padded to two digits, so n = 4 gives
    // ZEQ2026000004. Multiples of 5 start off-line, and 9, 18 and 27 flap.
    for (int n = 4; n <= 30; ++n) {
        devices.append(QJsonObject{{"devid", QString("ZEQ20260000%1").arg(n, 2, 10, QLatin1Char('0'))},
                                   {"name", QString("TR4-LW Site %1").arg(n, 2, 10, QLatin1Char('0'))},
                                   {"onlineStatus", n % 5 == 0 ? 0 : 1},
                                   {"flaps", n % 9 == 0},
                                   {"slaves", QJsonArray{slave("1", "Controller", ioPoints(n))}}});
    }
    // One account sees everything, the other just two devices, one on-line and one off-line, so
    // refused access can be tried with any other id.
    const QJsonArray accounts{
        QJsonObject{{"account", "demo"}, {"password", "zeqio-demo"}, {"devices", QJsonArray{"*"}}},
        QJsonObject{{"account", "guest"}, {"password", "zeqio-guest"},
                    {"devices", QJsonArray{"ZEQ2026000001", "ZEQ2026000003"}}},
    };
    return QJsonDocument(QJsonObject{{"accounts", accounts}, {"devices", devices}}).toJson(QJsonDocument::Indented);
}

bool TCloudData::Load(const QByteArray &json, QString *error) {
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    // A parse error leaves a null document, which is no object either, so this one test covers
    // broken text and a wrong top-level type.
    if (!doc.isObject()) {
        *error = QStringLiteral("data is not a JSON object: ") + pe.errorString();
        return false;
    }
    // Everything is gathered in local lists first, so a failed load leaves the data held before
    // untouched.
    QList<TSimAccount> accounts;
    QList<TSimDevice> devices;
    QSet<QString> ids;
    // A missing "devices" key reads as an empty array, so data without devices is accepted; data
    // without accounts is refused further down.
    for (const QJsonValue &dv : doc.object().value("devices").toArray()) {
        const QJsonObject d = dv.toObject();
        TSimDevice dev;
        dev.id = d.value("devid").toString();
        dev.name = d.value("name").toString();
        // A device counts as on-line when the key is missing or not a number.
        dev.onlineStatus = d.value("onlineStatus").toInt(1);
        dev.flaps = d.value("flaps").toBool();
        // Lookups by id return the first match, so a second device with the same id could never be
        // reached.
        if (dev.id.isEmpty() || ids.contains(dev.id)) {
            *error = QStringLiteral("device without an id, or twice: ") + dev.id;
            return false;
        }
        ids.insert(dev.id);
        for (const QJsonValue &sv : d.value("slaves").toArray()) {
            const QJsonObject s = sv.toObject();
            TSimSlave sl{s.value("slaveIndex").toString(), s.value("slaveName").toString(), {}};
            for (const QJsonValue &pv : s.value("points").toArray()) {
                const QJsonObject p = pv.toObject();
                TSimPoint pt;
                pt.id = p.value("id").toInt();
                pt.name = p.value("name").toString();
                pt.type = p.value("type").toInt();
                // Absent and empty are different things to a client, so the optional is set only
                // when the key is there.
                if (p.contains("unit")) pt.unit = p.value("unit").toString();
                if (p.contains("writeRead")) pt.writeRead = p.value("writeRead").toInt();
                pt.value = p.value("value").toString();
                pt.changes = p.value("changes").toBool();
                sl.points.append(pt);
            }
            dev.slaves.append(sl);
        }
        devices.append(dev);
    }
    for (const QJsonValue &av : doc.object().value("accounts").toArray()) {
        const QJsonObject a = av.toObject();
        TSimAccount acc;
        acc.account = a.value("account").toString();
        acc.password = a.value("password").toString();
        // These ids are not checked against the devices; an unknown one simply matches nothing in
        // DevicesOf and Owns.
        for (const QJsonValue &v : a.value("devices").toArray()) acc.devices << v.toString();
        if (acc.account.isEmpty() || acc.password.isEmpty()) {
            *error = QStringLiteral("an account needs a name and a password");
            return false;
        }
        accounts.append(acc);
    }
    if (accounts.isEmpty()) {
        *error = QStringLiteral("data has no account");
        return false;
    }
    m_accounts = accounts;
    m_devices = devices;
    return true;
}

// The match is exact, including case; null means there is no such account.
const TSimAccount *TCloudData::FindAccount(const QString &account) const {
    for (const TSimAccount &a : m_accounts)
        if (a.account == account) return &a;
    return nullptr;
}

// Walks the devices, not the account's list, so the result has the file's order and an id listed
// twice by an account still yields one entry. An unknown account gets an empty list.
QList<const TSimDevice *> TCloudData::DevicesOf(const QString &account) const {
    QList<const TSimDevice *> out;
    const TSimAccount *a = FindAccount(account);
    if (!a) return out;
    for (const TSimDevice &d : m_devices)
        if (a->devices.contains(QStringLiteral("*")) || a->devices.contains(d.id)) out.append(&d);
    return out;
}

TSimDevice *TCloudData::FindDevice(const QString &id) {
    for (TSimDevice &d : m_devices)
        if (d.id == id) return &d;
    return nullptr;
}

// Borrows the search of the non-const overload, which changes no device, and gives the result back
// as const.
const TSimDevice *TCloudData::FindDevice(const QString &id) const {
    return const_cast<TCloudData *>(this)->FindDevice(id);
}

// The device must exist as well: without that test an account with "*" would own any id at all,
// even a made-up one.
bool TCloudData::Owns(const QString &account, const QString &devId) const {
    const TSimAccount *a = FindAccount(account);
    return a && FindDevice(devId) && (a->devices.contains(QStringLiteral("*")) || a->devices.contains(devId));
}

// Point ids repeat between slaves, so both parts are needed: in the first built-in device, slave
// "2" with point "1" is Power, while slave "1" with point "1" is Temperature 1. Ids are compared
// as text, so "01" does not match 1. The caller may write through the pointer; null means no
// match.
TSimPoint *TCloudData::FindPoint(TSimDevice &dev, const QString &slaveIndex, const QString &pointId) {
    for (TSimSlave &s : dev.slaves) {
        if (s.index != slaveIndex) continue;
        for (TSimPoint &p : s.points)
            if (QString::number(p.id) == pointId) return &p;
    }
    return nullptr;
}
