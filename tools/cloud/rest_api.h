#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include "cloud_data.h"

// The four REST calls, without any server: a path and a request body in, an
// HTTP status and a JSON answer out. Every answer carries an integer "status".
class TRestApi {
public:
    enum TStatus {
        StatusOk = 0,
        StatusMalformed = 1,       // body not a JSON object, or a field missing or of the wrong kind
        StatusBadLogin = 2,        // unknown account or wrong password digest
        StatusBadToken = 3,        // token missing or not given out by a sign-in
        StatusUnknownCall = 4,
    };
    struct TAnswer {
        int http = 200;
        QJsonObject body;
    };

    // Sessions one account may hold at once (windows, command lines, tests).
    static constexpr int MaxTokensPerAccount = 64;

    explicit TRestApi(const TCloudData &data) : m_data(data) {}

    TAnswer Handle(const QString &path, const QByteArray &body);

    static QString PasswordDigest(const QString &password);
    static QStringList Paths();

private:
    TAnswer Login(const QJsonObject &req);
    TAnswer GetDevs(const QJsonObject &req, const QString &account);
    TAnswer GetDataPointInfo(const QJsonObject &req, const QString &account);
    TAnswer GetLastData(const QJsonObject &req, const QString &account);

    const TCloudData &m_data;
    QHash<QString, QString> m_tokens;  // token -> account
    QHash<QString, QStringList> m_accountTokens;  // account -> its tokens, oldest first
};
