/*
 * Builds the paths and JSON bodies that the session hands to TCloudRest::PostJson. Each body is
 * joined from fixed text, and the values that come from outside pass through JsonString, so quotes
 * and backslashes in them cannot break the JSON. Page numbers count from 1 here, and PageCount and
 * PageOffset share PageSize so that the page list and the requested offsets agree.
 */
#include "cloud/cloud_bodies.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace CloudRest {

// Page lists longer than this are cut: an answer claiming billions of devices
// would otherwise fill the page box for minutes.
constexpr int MaxPages = 10000;

QString LoginPath() { return QStringLiteral("/zeqCloud/user/login"); }
QString DevsPath() { return QStringLiteral("/zeqCloud/dev/getDevs"); }
QString DataPointInfoPath() { return QStringLiteral("/zeqCloud/datadic/getDataPointInfoByDevice"); }
QString LastDataPath() { return QStringLiteral("/zeqCloud/datadic/getLastData"); }

QByteArray PasswordDigest(const QString &password) {
    QByteArray ascii;
    ascii.reserve(password.size());
    // One byte is written per UTF-16 unit, so a character outside the basic plane counts as two
    // '?'.
    for (const QChar c : password) ascii.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
    return QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper();
}

int PageCount(qint64 total) {
    if (total <= 11) return 1;
    // Adding PageSize - 1 rounds the division up: 12 devices give 23 / 12 = 1 page, 13 give 24 /
    // 12 = 2.
    const qint64 pages = (total + PageSize - 1) / PageSize;
    return int(qMin<qint64>(pages, MaxPages));
}

// Page 1 starts at offset 0, page 3 at 24.
int PageOffset(int page) { return (page - 1) * PageSize; }

QByteArray JsonString(const QString &s) {
    // Qt does the escaping: the string is wrapped in a one-element array, written compactly as
    // ["abc"].
    const QByteArray a = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
    return a.mid(1, a.size() - 2);  // drop the array's brackets
}

QByteArray LoginBody(const QString &account, const QString &password) {
    return "{\"account\":" + JsonString(account) + ",\"password\":" + JsonString(QString::fromLatin1(PasswordDigest(password))) + "}";
}

QByteArray DevsBody(const QString &token, int page) {
    return "{\"sort\":\"up\",\"property_needed\":[\"group\",\"name\",\"img\",\"onlineStatus\",\"pass\"],\"token\":" +
           JsonString(token) + ",\"page_param\":{\"offset\":" + QByteArray::number(PageOffset(page)) +
           ",\"limit\":" + QByteArray::number(PageSize) + "}}";
}

QByteArray DataPointInfoBody(const QStringList &deviceIds, const QString &token) {
    QByteArray ids = "[";
    for (int i = 0; i < deviceIds.size(); ++i) {
        // The comma goes before each entry but the first, so an empty list still gives a valid
        // "[]".
        if (i) ids += ',';
        ids += JsonString(deviceIds[i]);
    }
    return "{\"deviceIds\":" + ids + "],\"token\":" + JsonString(token) + "}";
}

QByteArray LastDataBody(const QList<TDevDataId> &ids, const QString &token) {
    QByteArray list = "[";
    for (int i = 0; i < ids.size(); ++i) {
        if (i) list += ',';
        list += "{\"devId\":" + JsonString(ids[i].devId) + ",\"slaveIndex\":" + JsonString(ids[i].slaveIndex) +
                ",\"dataId\":" + JsonString(ids[i].dataId) + "}";
    }
    return "{\"devDataIds\":" + list + "],\"token\":" + JsonString(token) + "}";
}

}  // namespace CloudRest
