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

// Whether an answer can be read at all: a refusal (a status other than 0) and
// an answer of the wrong shape end the operation with a message; only the
// entries inside a usable answer are skipped one by one.
struct TVerdict {
    enum class TKind { Usable, Refused, Malformed };
    TKind kind = TKind::Usable;
    qint64 status = 0;  // of a refusal
    QString detail;     // what is wrong with a malformed answer, in the active language
};
// The device page: "data" an object whose "dev", when there, is an array.
TVerdict JudgeDevs(const QString &text);
// The data points and the last values: "data", when there, an array.
TVerdict JudgeList(const QString &text);
// The message for a verdict that is not Usable, naming the call's path.
QString VerdictText(const TVerdict &verdict, const QString &path);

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
    int entries = 0;        // in "dev", usable or not
};
TDevPage ReadDevs(const QString &text);

// One usable entry of the last-values answer.
struct TLastValue {
    QString deviceId;
    QString slaveIndex;
    QString dataPointId;
    QString value;
};
QList<TLastValue> ReadLastValues(const QString &text, int *entries = nullptr);

// A whole number that fits `lo`..`hi`, from a JSON number.
std::optional<qint64> Integer(const QJsonValue &v, qint64 lo, qint64 hi);
}  // namespace CloudAnswer
