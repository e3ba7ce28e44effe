// Requests to the cloud simulator: the first byte picks a REST call (or a set
// request arriving over the broker), the rest is the body. Every answer is a
// JSON object with an integer "status", with "data" exactly when it is 0; a
// set request changes a point only when it may and then says so.
#include <QCoreApplication>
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    static THarness h;
    if (size == 0) return 0;
    const int pick = bytes[0] % 6;
    QByteArray body(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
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
