/*
 * Judges and reads the JSON answers of the cloud service. The judging functions tell a usable
 * answer from a refused or malformed one, and VerdictText words the result for the user. The
 * reading functions do their own check of the status and give an empty result for an answer they
 * cannot accept, without a reason, so the reason has to come from a verdict. Entries with missing
 * or mistyped fields are left out of the lists but still counted.
 */
#include "cloud/cloud_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

#include "base/resource_strings.h"

namespace CloudAnswer {

// JSON numbers arrive as doubles, so the value is checked for being finite, whole and in range
// before the cast, which is undefined for a double out of range. 3.0 gives 3; 3.5 and the string
// "3" give nothing.
std::optional<qint64> Integer(const QJsonValue &v, qint64 lo, qint64 hi) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) return std::nullopt;
    return qint64(d);
}

// A missing or fractional status is treated like a non-zero one: no object comes back.
std::optional<QJsonObject> Accepted(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto status = Integer(o.value(QStringLiteral("status")), INT32_MIN, INT32_MAX);
    if (!status || *status != 0) return std::nullopt;
    return o;
}

namespace {
enum class TShape { Object, Array };

TVerdict judge(const QString &text, TShape dataShape, const QString &inner) {
    using K = TVerdict::TKind;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return {K::Malformed, 0, resStr(QStringLiteral("resCloudAnswerNotJson")).arg(error.errorString())};
    if (!doc.isObject())
        return {K::Malformed, 0, resStr(QStringLiteral("resCloudAnswerNotJson")).arg(QStringLiteral("[...]"))};
    const QJsonObject o = doc.object();
    const auto status = Integer(o.value(QStringLiteral("status")), INT32_MIN, INT32_MAX);
    if (!status) return {K::Malformed, 0, resStr(QStringLiteral("resCloudAnswerNoStatus"))};
    // The status is settled before the data is looked at, so a refusal that carries no data is
    // still Refused and not Malformed.
    if (*status != 0) return {K::Refused, *status, QString()};
    const QJsonValue data = o.value(QStringLiteral("data"));
    const auto wrong = [](TShape shape, const QString &name) {
        return TVerdict{K::Malformed, 0,
                        resStr(shape == TShape::Object ? QStringLiteral("resCloudAnswerNotObject")
                                                       : QStringLiteral("resCloudAnswerNotArray"))
                            .arg(name)};
    };
    const QString dataName = QStringLiteral("data");
    if (dataShape == TShape::Object) {
        // The data object is required, but its inner list may be absent: "data":{} passes, while
        // "data":{"dev":5} is malformed and the text names dev.
        if (!data.isObject()) return wrong(TShape::Object, dataName);
        const QJsonValue in = data.toObject().value(inner);
        if (!in.isUndefined() && !in.isArray()) return wrong(TShape::Array, inner);
        return {};
    }
    // A missing list passes as an empty one. A null does not, since it is neither undefined nor an
    // array.
    if (!data.isUndefined() && !data.isArray()) return wrong(TShape::Array, dataName);
    return {};
}
}  // namespace

TVerdict JudgeDevs(const QString &text) { return judge(text, TShape::Object, QStringLiteral("dev")); }

TVerdict JudgeList(const QString &text) { return judge(text, TShape::Array, QString()); }

QString VerdictText(const TVerdict &verdict, const QString &path) {
    switch (verdict.kind) {
    case TVerdict::TKind::Usable: return {};
    case TVerdict::TKind::Refused:
        return resStr(QStringLiteral("resCloudAnswerRefused")).arg(path, QString::number(verdict.status));
    case TVerdict::TKind::Malformed: return resStr(QStringLiteral("resCloudAnswerMalformed")).arg(path, verdict.detail);
    }
    // Reached only by a kind outside the three cases; leaving out a default lets the compiler warn
    // when a new kind is added.
    return {};
}

TLogin ReadLogin(const QString &text) {
    TLogin r;
    const auto o = Accepted(text);
    // The login counts as accepted once data is present, even if it holds no token string; the
    // token then keeps its initial value, so callers need to look at both.
    if (!o || !o->contains(QStringLiteral("data"))) return r;
    r.accepted = true;
    const QJsonValue token = o->value(QStringLiteral("data")).toObject().value(QStringLiteral("token"));
    if (token.isString()) r.token = token.toString();
    return r;
}

TDevPage ReadDevs(const QString &text) {
    TDevPage r;
    const auto o = Accepted(text);
    if (!o) return r;
    const QJsonObject data = o->value(QStringLiteral("data")).toObject();
    // Half the qint64 range keeps the bounds convertible: INT64_MAX as a double rounds up to 2^63,
    // which no qint64 can hold.
    r.total = Integer(data.value(QStringLiteral("total")), INT64_MIN / 2, INT64_MAX / 2);
    for (const QJsonValue &e : data.value(QStringLiteral("dev")).toArray()) {
        // Counted before the checks, so the entries minus the size of devs is the number skipped.
        ++r.entries;
        const QJsonObject d = e.toObject();
        const QJsonValue id = d.value(QStringLiteral("devid"));
        const QJsonValue name = d.value(QStringLiteral("name"));
        // The range matches quint16, so the cast below loses nothing.
        const auto status = Integer(d.value(QStringLiteral("onlineStatus")), 0, 0xFFFF);
        if (!id.isString() || !name.isString() || !status) continue;
        r.devs.append({id.toString(), name.toString(), quint16(*status)});
    }
    return r;
}

QList<TLastValue> ReadLastValues(const QString &text, int *entries) {
    QList<TLastValue> r;
    // Reset before the answer is checked, so a refused answer leaves 0 and not the count of an
    // earlier call.
    if (entries) *entries = 0;
    const auto o = Accepted(text);
    if (!o) return r;
    for (const QJsonValue &e : o->value(QStringLiteral("data")).toArray()) {
        if (entries) ++*entries;
        const QJsonObject v = e.toObject();
        const QJsonValue dev = v.value(QStringLiteral("deviceId"));
        const QJsonValue slave = v.value(QStringLiteral("slaveIndex"));
        const QJsonValue point = v.value(QStringLiteral("dataPointId"));
        const QJsonValue value = v.value(QStringLiteral("value"));
        // All four fields must be strings; a value sent as the number 5 drops its entry, while an
        // empty string is kept.
        if (!dev.isString() || !slave.isString() || !point.isString() || !value.isString()) continue;
        r.append({dev.toString(), slave.toString(), point.toString(), value.toString()});
    }
    return r;
}

}  // namespace CloudAnswer
