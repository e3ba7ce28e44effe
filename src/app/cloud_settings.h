#pragma once
#include <QString>
#include <QUrl>

class TCloudSession;

// Where the cloud window finds the cloud: Cfg.ini [Cloud] RestBase, PushHost,
// PushPort and CaFile. The defaults are the local cloud simulator's
// (zeqio-cloud with its default ports); an empty CaFile trusts the system's
// authorities only. The keys are read, never written: a value put in the file
// stays as it is.
struct TCloudSettings {
    QUrl restBase{QStringLiteral("https://localhost:8443")};
    QString pushHost = QStringLiteral("localhost");
    int pushPort = 1883;
    QString caFile;

    static TCloudSettings fromFile(const QString &cfgIniPath);
    // Cfg.ini of this run.
    static TCloudSettings load();
    // Points the session's REST calls and push connection at the cloud.
    void applyTo(TCloudSession &session) const;
};
