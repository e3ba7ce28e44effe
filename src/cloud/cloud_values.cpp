/*
 * Turns value texts into on/off states, push JSON into points, and a point's three ids into a
 * panel key. The functions share no changing state. ReadPush also runs on the push library's
 * thread, so it must stay free of window access.
 */
#include "cloud/cloud_values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace CloudValue {

// The comparison is exact: "0.0", "false" and the empty text are all on here, though PushValueOn
// gives off, off and none.
bool LastValueOn(const QString &text) { return text != QLatin1String("0"); }

std::optional<bool> PushValueOn(const QString &text) {
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?\\s*$"));
    if (number.match(text).hasMatch()) return text.trimmed().toDouble() != 0.0;
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
    return std::nullopt;
}

std::optional<QList<TPushPoint>> ReadPush(const QString &json) {
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject()) return std::nullopt;
    const QJsonValue points = doc.object().value(QStringLiteral("dataPoints"));
    if (!points.isArray()) return std::nullopt;
    QList<TPushPoint> r;
    for (const QJsonValue &e : points.toArray()) {
        // An element that is no object becomes an empty one, so it still yields a point, with
        // complete false.
        const QJsonObject o = e.toObject();
        TPushPoint p;
        const QJsonValue slave = o.value(QStringLiteral("slaveIndex"));
        if (slave.isString()) {
            p.slaveIndex = slave.toString();
            const QJsonValue point = o.value(QStringLiteral("pointId"));
            if (point.isString()) {
                p.pointId = point.toString();
                const QJsonValue value = o.value(QStringLiteral("value"));
                if (value.isString()) {
                    p.value = value.toString();
                    p.complete = true;
                }
            }
        }
        r.append(p);
    }
    return r;
}

QString RowKey(const QString &devId, const QString &slaveIndex, const QString &pointId) {
    return (devId + slaveIndex + pointId).toUpper();
}

}  // namespace CloudValue
