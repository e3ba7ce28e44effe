#include "cloud/cloud_answers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cmath>

namespace CloudAnswer {

std::optional<qint64> Integer(const QJsonValue &v, qint64 lo, qint64 hi) {
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (!std::isfinite(d) || d != std::floor(d) || d < double(lo) || d > double(hi)) return std::nullopt;
    return qint64(d);
}

std::optional<QJsonObject> Accepted(const QString &text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const auto status = Integer(o.value(QStringLiteral("status")), INT32_MIN, INT32_MAX);
    if (!status || *status != 0) return std::nullopt;
    return o;
}

TLogin ReadLogin(const QString &text) {
    TLogin r;
    const auto o = Accepted(text);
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
    r.total = Integer(data.value(QStringLiteral("total")), INT64_MIN / 2, INT64_MAX / 2);
    for (const QJsonValue &e : data.value(QStringLiteral("dev")).toArray()) {
        const QJsonObject d = e.toObject();
        const QJsonValue id = d.value(QStringLiteral("devid"));
        const QJsonValue name = d.value(QStringLiteral("name"));
        const auto status = Integer(d.value(QStringLiteral("onlineStatus")), 0, 0xFFFF);
        if (!id.isString() || !name.isString() || !status) continue;
        r.devs.append({id.toString(), name.toString(), quint16(*status)});
    }
    return r;
}

QList<TLastValue> ReadLastValues(const QString &text) {
    QList<TLastValue> r;
    const auto o = Accepted(text);
    if (!o) return r;
    for (const QJsonValue &e : o->value(QStringLiteral("data")).toArray()) {
        const QJsonObject v = e.toObject();
        const QJsonValue dev = v.value(QStringLiteral("deviceId"));
        const QJsonValue slave = v.value(QStringLiteral("slaveIndex"));
        const QJsonValue point = v.value(QStringLiteral("dataPointId"));
        const QJsonValue value = v.value(QStringLiteral("value"));
        if (!dev.isString() || !slave.isString() || !point.isString() || !value.isString()) continue;
        r.append({dev.toString(), slave.toString(), point.toString(), value.toString()});
    }
    return r;
}

}  // namespace CloudAnswer
