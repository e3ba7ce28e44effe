#pragma once
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The cloud's accounts, devices, slaves and data points with their values.
struct TSimPoint {
    int id = 0;
    QString name;
    int type = 0;
    std::optional<QString> unit;      // absent in the description when not set
    std::optional<int> writeRead;     // absent in "iotModbusDataCmd" when not set
    QString value;
    bool changes = false;             // pushed with a new value every second
};

struct TSimSlave {
    QString index;
    QString name;
    QList<TSimPoint> points;
};

struct TSimDevice {
    QString id;
    QString name;
    int onlineStatus = 1;
    bool flaps = false;               // goes off-line and on-line now and then
    QList<TSimSlave> slaves;
};

struct TSimAccount {
    QString account;
    QString password;
    QStringList devices;              // ids; "*" for every device
};

class TCloudData {
public:
    // The built-in data: a demo account with enough devices for three pages.
    static QByteArray DefaultJson();
    // False with `error` when the text is not a usable data file.
    bool Load(const QByteArray &json, QString *error);

    const QList<TSimAccount> &Accounts() const { return m_accounts; }
    const TSimAccount *FindAccount(const QString &account) const;
    // The account's devices in their order in the file.
    QList<const TSimDevice *> DevicesOf(const QString &account) const;
    TSimDevice *FindDevice(const QString &id);
    const TSimDevice *FindDevice(const QString &id) const;
    bool Owns(const QString &account, const QString &devId) const;
    QList<TSimDevice> &Devices() { return m_devices; }

    static TSimPoint *FindPoint(TSimDevice &dev, const QString &slaveIndex, const QString &pointId);

private:
    QList<TSimAccount> m_accounts;
    QList<TSimDevice> m_devices;
};
