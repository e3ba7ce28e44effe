/*
 * Turns a path and a JSON body into an answer by way of Handle, which checks the path, then the
 * body, then the token, and passes the request on to one method per call. Login has to come first,
 * since it alone fills m_tokens; the other calls look up the account there and show only that
 * account's devices. Tokens live in memory and end with the object. Apart from an unknown path,
 * refusals travel as HTTP 200 with a nonzero "status" in the body.
 */
#include "rest_api.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <cmath>

namespace {

constexpr int kMaxLimit = 100;

const QString kLogin = QStringLiteral("/zeqCloud/user/login");
const QString kDevs = QStringLiteral("/zeqCloud/dev/getDevs");
const QString kPoints = QStringLiteral("/zeqCloud/datadic/getDataPointInfoByDevice");
const QString kLast = QStringLiteral("/zeqCloud/datadic/getLastData");

// A client has to read "status" to notice a refusal, as the HTTP code is the same as for success.
// There is no "data" field.
TRestApi::TAnswer refusal(int status, const QString &message) {
    return TRestApi::TAnswer{200, QJsonObject{{QStringLiteral("status"), status}, {QStringLiteral("message"), message}}};
}

TRestApi::TAnswer success(const QJsonValue &data) {
    return TRestApi::TAnswer{200, QJsonObject{{QStringLiteral("status"), TRestApi::StatusOk},
                                              {QStringLiteral("message"), QStringLiteral("ok")},
                                              {QStringLiteral("data"), data}}};
}

// Within the range a double holds exactly, before any cast to an integer.
bool isWholeNumber(const QJsonValue &v) {
    // A missing field is not a double either, so callers need no separate check for it. A number
    // sent as text, such as "20", is refused.
    if (!v.isDouble()) return false;
    const double d = v.toDouble();
    // 20.0 passes; 20.5 fails because its floor is 20.
    return std::isfinite(d) && std::fabs(d) <= 9007199254740992.0 && std::floor(d) == d;
}

}  // namespace

QStringList TRestApi::Paths() { return {kLogin, kDevs, kPoints, kLast}; }

QString TRestApi::PasswordDigest(const QString &password) {
    // The tool hashes the password's characters as 7-bit ASCII, others as "?".
    QByteArray ascii;
    // Goes by UTF-16 units: "pé1" is hashed as "p?1", and a character outside the basic plane
    // counts as two "?".
    for (QChar c : password) ascii += c.unicode() < 0x80 ? char(c.unicode()) : '?';
    return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

TRestApi::TAnswer TRestApi::Handle(const QString &path, const QByteArray &body) {
    // The path is checked before the body is parsed, so an unknown call gives 404 even with a
    // broken body.
    if (!Paths().contains(path)) return TAnswer{404, refusal(StatusUnknownCall, QStringLiteral("unknown call")).body};
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (!doc.isObject()) return refusal(StatusMalformed, QStringLiteral("body is not a JSON object"));
    const QJsonObject req = doc.object();
    // Signing in is the one call without a token, so it branches off before the token check.
    if (path == kLogin) return Login(req);

    const QJsonValue token = req.value(QStringLiteral("token"));
    if (!token.isString()) return refusal(StatusBadToken, QStringLiteral("token missing"));
    const auto it = m_tokens.constFind(token.toString());
    if (it == m_tokens.constEnd()) return refusal(StatusBadToken, QStringLiteral("unknown token"));
    const QString account = it.value();
    if (path == kDevs) return GetDevs(req, account);
    if (path == kPoints) return GetDataPointInfo(req, account);
    // Whatever is left in Paths ends up here, so a new path needs its own branch above.
    return GetLastData(req, account);
}

TRestApi::TAnswer TRestApi::Login(const QJsonObject &req) {
    const QJsonValue account = req.value(QStringLiteral("account"));
    const QJsonValue digest = req.value(QStringLiteral("password"));
    if (!account.isString() || !digest.isString()) return refusal(StatusMalformed, QStringLiteral("account or password missing"));
    const TSimAccount *a = m_data.FindAccount(account.toString());
    // The client sends the digest, not the password, and its hex digits may be in either case. An
    // unknown account and a wrong password get the same answer, so the reply does not tell which
    // it was.
    if (!a || PasswordDigest(a->password).compare(digest.toString(), Qt::CaseInsensitive) != 0)
        return refusal(StatusBadLogin, QStringLiteral("wrong account or password"));

    QString token;
    // Draws again if the token is already in use, as inserting it twice would hand one account's
    // session to another. The two hex numbers are not padded, so the length varies, up to 32
    // characters.
    do {
        token = QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                                    QByteArray::number(QRandomGenerator::system()->generate64(), 16));
    } while (m_tokens.contains(token));
    m_tokens.insert(token, a->account);
    // Each account's tokens are bounded on their own, its oldest forgotten
    // first: signing in again and again costs only that account its sessions.
    QStringList &own = m_accountTokens[a->account];
    own.append(token);
    // The 65th sign-in brings the list to 65, and the oldest token leaves both containers; its
    // holder gets StatusBadToken on the next call. The list and m_tokens have to change together,
    // or forgotten tokens would stay valid.
    if (own.size() > MaxTokensPerAccount) m_tokens.remove(own.takeFirst());
    return success(QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("account"), a->account}});
}

TRestApi::TAnswer TRestApi::GetDevs(const QJsonObject &req, const QString &account) {
    // A missing page_param becomes an empty object, whose absent fields then fail the number
    // checks below.
    const QJsonObject page = req.value(QStringLiteral("page_param")).toObject();
    const QJsonValue offset = page.value(QStringLiteral("offset"));
    const QJsonValue limit = page.value(QStringLiteral("limit"));
    // The cap on offset, with the cut of limit below, keeps first + count far from overflow.
    if (!isWholeNumber(offset) || !isWholeNumber(limit) || offset.toDouble() < 0 || limit.toDouble() < 1 ||
        offset.toDouble() > 1e9)
        return refusal(StatusMalformed, QStringLiteral("page_param needs whole numbers offset >= 0 and limit >= 1"));
    const QList<const TSimDevice *> devs = m_data.DevicesOf(account);
    const qsizetype first = qsizetype(offset.toDouble());
    // A limit above kMaxLimit is cut, not refused. With 250 devices, offset 200 and limit 500,
    // count is 100 and the loop gives devices 200 to 249. An offset past the end gives an empty
    // list and still succeeds.
    const qsizetype count = qMin<qsizetype>(qsizetype(limit.toDouble()), kMaxLimit);
    QJsonArray list;
    for (qsizetype i = first; i < devs.size() && i < first + count; ++i) {
        const TSimDevice *d = devs[i];
        list.append(QJsonObject{{QStringLiteral("devid"), d->id},
                                {QStringLiteral("name"), d->name},
                                {QStringLiteral("onlineStatus"), d->onlineStatus},
                                {QStringLiteral("group"), QStringLiteral("default")},
                                {QStringLiteral("img"), QString()}});
    }
    // "total" counts all of the account's devices, not those on this page, so a client can tell
    // when it has them all.
    return success(QJsonObject{{QStringLiteral("total"), int(devs.size())}, {QStringLiteral("dev"), list}});
}

TRestApi::TAnswer TRestApi::GetDataPointInfo(const QJsonObject &req, const QString &account) {
    const QJsonValue ids = req.value(QStringLiteral("deviceIds"));
    if (!ids.isArray()) return refusal(StatusMalformed, QStringLiteral("deviceIds missing"));
    QJsonArray data;
    for (const QJsonValue &idv : ids.toArray()) {
        // One id of the wrong kind refuses the whole call, and what was gathered for earlier ids
        // is dropped.
        if (!idv.isString()) return refusal(StatusMalformed, QStringLiteral("a device id is not a text"));
        // Devices of other accounts, and unknown ones, are left out.
        if (!m_data.Owns(account, idv.toString())) continue;
        // Used without a null check: an id that Owns accepts has to be one FindDevice finds.
        const TSimDevice *d = m_data.FindDevice(idv.toString());
        QJsonArray slaves;
        for (const TSimSlave &s : d->slaves) {
            QJsonArray descriptions;
            for (const TSimPoint &p : s.points) {
                QJsonObject cmd;
                // An unset writeRead leaves "iotModbusDataCmd" as an empty object, while an unset
                // unit leaves out its field altogether.
                if (p.writeRead) cmd.insert(QStringLiteral("writeRead"), *p.writeRead);
                QJsonObject desc{{QStringLiteral("name"), p.name},
                                 {QStringLiteral("type"), p.type},
                                 {QStringLiteral("id"), p.id},
                                 {QStringLiteral("iotModbusDataCmd"), cmd}};
                if (p.unit) desc.insert(QStringLiteral("unit"), *p.unit);
                descriptions.append(desc);
            }
            slaves.append(QJsonObject{{QStringLiteral("slaveName"), s.name},
                                      {QStringLiteral("slaveIndex"), s.index},
                                      {QStringLiteral("iotDataDescription"), descriptions}});
        }
        data.append(QJsonObject{{QStringLiteral("deviceId"), d->id}, {QStringLiteral("slaves"), slaves}});
    }
    return success(data);
}

TRestApi::TAnswer TRestApi::GetLastData(const QJsonObject &req, const QString &account) {
    const QJsonValue wanted = req.value(QStringLiteral("devDataIds"));
    if (!wanted.isArray()) return refusal(StatusMalformed, QStringLiteral("devDataIds missing"));
    QJsonArray data;
    for (const QJsonValue &wv : wanted.toArray()) {
        // An entry that is not an object becomes an empty one and is refused by the check on the
        // three fields.
        const QJsonObject w = wv.toObject();
        const QJsonValue dev = w.value(QStringLiteral("devId"));
        const QJsonValue slave = w.value(QStringLiteral("slaveIndex"));
        const QJsonValue id = w.value(QStringLiteral("dataId"));
        // Ids must be texts here although GetDataPointInfo gives "id" as a number, so a client
        // asks for point 7 with "7".
        if (!dev.isString() || !slave.isString() || !id.isString())
            return refusal(StatusMalformed, QStringLiteral("devId, slaveIndex and dataId must be texts"));
        if (!m_data.Owns(account, dev.toString())) continue;
        // The cast makes the device writable in spite of the const m_data; this method must only
        // read it.
        TSimDevice *d = const_cast<TCloudData &>(m_data).FindDevice(dev.toString());
        const TSimPoint *p = TCloudData::FindPoint(*d, slave.toString(), id.toString());
        if (!p) continue;
        // Entries that are not owned or not found are skipped, so the answer can be shorter than
        // the request. Each entry repeats its ids because position alone does not match it to a
        // question.
        data.append(QJsonObject{{QStringLiteral("deviceId"), d->id},
                                {QStringLiteral("slaveIndex"), slave.toString()},
                                {QStringLiteral("dataPointId"), id.toString()},
                                {QStringLiteral("value"), p->value}});
    }
    return success(data);
}
