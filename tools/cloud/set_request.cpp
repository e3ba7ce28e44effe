/*
 * Turns one message, a topic and a JSON payload, into a checked change of the cloud data and the
 * reply to send back. ApplySetRequest fills a TSetOutcome step by step: the topic gives device and
 * account, the payload gives the point and value, and refuse ends the run at the first check that
 * fails. Nothing is written to the data until all checks have passed, and sending the reply is
 * left to the caller.
 */
#include "set_request.h"

#include <QJsonDocument>
#include <QStringList>

namespace {

TSetOutcome &refuse(TSetOutcome &o, int status, const QString &message) {
    o.reply.insert(QStringLiteral("status"), status);
    o.reply.insert(QStringLiteral("message"), message);
    return o;
}

}  // namespace

TSetOutcome ApplySetRequest(TCloudData &data, const QString &topic, const QByteArray &payload) {
    TSetOutcome o;
    const QStringList parts = topic.split(u'/');
    // zeq/dev/A1/set/bob has five parts and passes; zeq/dev/A1/set/bob/x has six and is left with
    // answer false.
    if (parts.size() != 5 || parts[0] != QLatin1String("zeq") || parts[1] != QLatin1String("dev") ||
        parts[3] != QLatin1String("set") || parts[2].isEmpty() || parts[4].isEmpty())
        return o;
    o.answer = true;
    o.devId = parts[2];
    o.account = parts[4];
    o.reply.insert(QStringLiteral("deviceId"), o.devId);

    const QJsonDocument doc = QJsonDocument::fromJson(payload);
    const QJsonObject req = doc.object();
    // Copied before the checks, so that a refusal carries it too and the client can match the
    // reply to its request.
    if (req.contains(QStringLiteral("requestId"))) o.reply.insert(QStringLiteral("requestId"), req.value(QStringLiteral("requestId")));
    const QJsonValue slave = req.value(QStringLiteral("slaveIndex"));
    const QJsonValue point = req.value(QStringLiteral("pointId"));
    const QJsonValue value = req.value(QStringLiteral("value"));
    // Broken JSON gives an empty object and lands here too. A number such as 5 is refused where
    // "5" is accepted.
    if (!doc.isObject() || !slave.isString() || !point.isString() || !value.isString())
        return refuse(o, SetMalformed, QStringLiteral("slaveIndex, pointId and value must be texts"));
    o.reply.insert(QStringLiteral("slaveIndex"), slave);
    o.reply.insert(QStringLiteral("pointId"), point);
    o.reply.insert(QStringLiteral("value"), value);

    // Must come before the lookup below, which dereferences what FindDevice returns.
    if (!data.Owns(o.account, o.devId)) return refuse(o, SetNotYourDevice, QStringLiteral("no such device"));
    TSimPoint *p = TCloudData::FindPoint(*data.FindDevice(o.devId), slave.toString(), point.toString());
    if (!p) return refuse(o, SetUnknownPoint, QStringLiteral("no such data point"));
    // A point with no writeRead counts as 0, hence read-only; 1 alone allows writing.
    if (p->writeRead.value_or(0) != 1) return refuse(o, SetReadOnly, QStringLiteral("data point is read-only"));

    p->value = value.toString();
    // Set even if the new value equals the old one.
    o.changed = true;
    o.slaveIndex = slave.toString();
    o.pointId = point.toString();
    o.value = p->value;
    o.reply.insert(QStringLiteral("status"), SetOk);
    o.reply.insert(QStringLiteral("message"), QStringLiteral("ok"));
    return o;
}
