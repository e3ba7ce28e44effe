// Requests to the cloud simulator: the first byte picks a REST call (or a set
// request arriving over the broker), the rest is the body. Every answer is a
// JSON object with an integer "status", with "data" exactly when it is 0; a
// set request changes a point only when it may and then says so.
//
// A first byte of 6 or 7 makes the rest the simulator's --data file instead:
// loaded from a real file as the simulator loads it; when it is usable every
// account signs in with its password and walks its devices, data points and
// last values, each answer again an object with an integer "status".
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>

#include "cloud_data.h"
#include "rest_api.h"
#include "set_request.h"

#include "fuzz_check.h"

namespace {

struct THarness {
    TCloudData data;
    TRestApi api{data};
    QByteArray token;
    THarness() {
        QString error;
        FUZZ_CHECK(data.Load(TCloudData::DefaultJson(), &error));
        const QByteArray login = QJsonDocument(QJsonObject{{QStringLiteral("account"), QStringLiteral("guest")},
                                                           {QStringLiteral("password"),
                                                            TRestApi::PasswordDigest(QStringLiteral("zeqio-guest"))}})
                                     .toJson();
        const TRestApi::TAnswer a = api.Handle(QStringLiteral("/zeqCloud/user/login"), login);
        token = a.body.value(QStringLiteral("data"))[QStringLiteral("token")].toString().toUtf8();
        FUZZ_CHECK(!token.isEmpty());
    }
};

bool wellFormed(const TRestApi::TAnswer &a) {
    if (!a.body.value(QStringLiteral("status")).isDouble()) return false;
    return (a.body.value(QStringLiteral("status")).toInt() == 0) == a.body.contains(QStringLiteral("data"));
}

QByteArray json(const QJsonObject &o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

void dataFile(const QByteArray &bytes) {
    static QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("data.json")));
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size());
    f.close();
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    TCloudData data;
    QString error;
    if (!data.Load(f.readAll(), &error)) {
        FUZZ_CHECK(!error.isEmpty());
        return;
    }
    TRestApi api(data);
    int accounts = 0;
    for (const TSimAccount &acc : data.Accounts()) {
        if (++accounts > 4) break;
        const TRestApi::TAnswer login = api.Handle(
            QStringLiteral("/zeqCloud/user/login"),
            json({{QStringLiteral("account"), acc.account}, {QStringLiteral("password"), TRestApi::PasswordDigest(acc.password)}}));
        FUZZ_CHECK(wellFormed(login));
        const QString token = login.body.value(QStringLiteral("data"))[QStringLiteral("token")].toString();
        if (token.isEmpty()) continue;
        const TRestApi::TAnswer devs = api.Handle(
            QStringLiteral("/zeqCloud/dev/getDevs"),
            json({{QStringLiteral("token"), token},
                  {QStringLiteral("page_param"), QJsonObject{{QStringLiteral("offset"), 0}, {QStringLiteral("limit"), 12}}}}));
        FUZZ_CHECK(wellFormed(devs));
        QJsonArray ids, dataIds;
        for (const QJsonValue &d : devs.body.value(QStringLiteral("data"))[QStringLiteral("dev")].toArray())
            ids.append(d[QStringLiteral("devid")]);
        const TRestApi::TAnswer points = api.Handle(QStringLiteral("/zeqCloud/datadic/getDataPointInfoByDevice"),
                                                    json({{QStringLiteral("token"), token}, {QStringLiteral("deviceIds"), ids}}));
        FUZZ_CHECK(wellFormed(points));
        for (const QJsonValue &e : points.body.value(QStringLiteral("data")).toArray())
            for (const QJsonValue &sl : e[QStringLiteral("slaves")].toArray())
                for (const QJsonValue &p : sl[QStringLiteral("iotDataDescription")].toArray())
                    dataIds.append(QJsonObject{{QStringLiteral("devId"), e[QStringLiteral("deviceId")]},
                                               {QStringLiteral("slaveIndex"), sl[QStringLiteral("slaveIndex")]},
                                               {QStringLiteral("dataId"), QString::number(p[QStringLiteral("id")].toInt())}});
        const TRestApi::TAnswer last = api.Handle(QStringLiteral("/zeqCloud/datadic/getLastData"),
                                                  json({{QStringLiteral("token"), token}, {QStringLiteral("devDataIds"), dataIds}}));
        FUZZ_CHECK(wellFormed(last));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static THarness h;
    if (size == 0) return 0;
    const int pick = bytes[0] % 8;
    QByteArray body(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
    if (pick >= 6) {
        dataFile(body);
        return 0;
    }
    // Seeds name the token as $TOKEN so the calls behind it are reached.
    body.replace("$TOKEN", h.token);

    if (pick == 5) {
        const qsizetype nl = body.indexOf('\n');
        const QString topic = QString::fromUtf8(body.left(nl < 0 ? body.size() : nl));
        const QByteArray payload = nl < 0 ? QByteArray() : body.mid(nl + 1);
        const TSetOutcome o = ApplySetRequest(h.data, topic, payload);
        if (!o.answer) {
            FUZZ_CHECK(!o.changed);
            return 0;
        }
        FUZZ_CHECK(o.reply.value(QStringLiteral("status")).isDouble());
        const int status = o.reply.value(QStringLiteral("status")).toInt();
        FUZZ_CHECK(o.changed == (status == 0));
        if (o.changed) {
            FUZZ_CHECK(h.data.Owns(o.account, o.devId));
            const TSimPoint *p = TCloudData::FindPoint(*h.data.FindDevice(o.devId), o.slaveIndex, o.pointId);
            FUZZ_CHECK(p && p->writeRead.value_or(0) == 1 && p->value == o.value);
            FUZZ_CHECK(QJsonDocument::fromJson(payload).object().value(QStringLiteral("value")).toString() == o.value);
        }
        return 0;
    }

    const QStringList paths = TRestApi::Paths();
    const QString path = pick < paths.size() ? paths[pick] : QStringLiteral("/zeqCloud/other");
    const TRestApi::TAnswer a = h.api.Handle(path, body);
    FUZZ_CHECK(a.body.value(QStringLiteral("status")).isDouble());
    const int status = a.body.value(QStringLiteral("status")).toInt();
    FUZZ_CHECK((status == 0) == a.body.contains(QStringLiteral("data")));
    FUZZ_CHECK(a.http == (pick < paths.size() ? 200 : 404));
    if (status == 0 && pick == 1) {
        const QJsonObject d = a.body.value(QStringLiteral("data")).toObject();
        FUZZ_CHECK(d.value(QStringLiteral("dev")).toArray().size() <= 100);
        FUZZ_CHECK(d.value(QStringLiteral("total")).toInt() == 2);  // the guest's devices
    }
    return 0;
}
