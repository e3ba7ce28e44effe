#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The four REST calls: their paths and request bodies. The cloud reads the keys
// in a fixed order, so bodies are written as text rather than through
// QJsonObject, which sorts its keys.
namespace CloudRest {
inline constexpr int PageSize = 12;

QString LoginPath();
QString DevsPath();
QString DataPointInfoPath();
QString LastDataPath();

// MD5 over the password as 7-bit ASCII (anything else counts as '?'), as 32
// upper-case hex digits.
QByteArray PasswordDigest(const QString &password);

// Pages for a device total: one up to 11 devices, else total / 12 rounded up.
int PageCount(qint64 total);
// "offset" of the device page request.
int PageOffset(int page);

QByteArray LoginBody(const QString &account, const QString &password);
QByteArray DevsBody(const QString &token, int page);
QByteArray DataPointInfoBody(const QStringList &deviceIds, const QString &token);

// One entry of the last-values request.
struct TDevDataId {
    QString devId;
    QString slaveIndex;
    QString dataId;
    bool operator==(const TDevDataId &) const = default;
};
QByteArray LastDataBody(const QList<TDevDataId> &ids, const QString &token);

// A JSON string literal, quotes included.
QByteArray JsonString(const QString &s);
}  // namespace CloudRest
