#pragma once
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

// Reading the cloud's answers. Every answer is an object with an integer
// "status"; anything else, or a status other than 0, is ignored.
namespace CloudAnswer {

// The answer's object when it is usable.
std::optional<QJsonObject> Accepted(const QString &text);

// Sign-in: whether it was accepted with a "data" member, and the token when
// "data" carries a string "token".
struct TLogin {
    bool accepted = false;
    std::optional<QString> token;
};
TLogin ReadLogin(const QString &text);

// One usable entry of the device page.
struct TDevEntry {
    QString devid;
    QString name;
    quint16 onlineStatus = 0;
    bool operator==(const TDevEntry &) const = default;
};
struct TDevPage {
    std::optional<qint64> total;
    QList<TDevEntry> devs;  // entries lacking a field are left out
};
TDevPage ReadDevs(const QString &text);

// One usable entry of the last-values answer.
struct TLastValue {
    QString deviceId;
    QString slaveIndex;
    QString dataPointId;
    QString value;
};
QList<TLastValue> ReadLastValues(const QString &text);

// A whole number that fits `lo`..`hi`, from a JSON number.
std::optional<qint64> Integer(const QJsonValue &v, qint64 lo, qint64 hi);
}  // namespace CloudAnswer
