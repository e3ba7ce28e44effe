#pragma once
#include <QString>
#include <QUrl>

class TCloudSession;

// Where the cloud window finds the cloud: Cfg.ini [Cloud] RestBase, PushHost,
// PushPort and CaFile. The defaults are those a running local cloud
// simulator (zeqio-cloud) of this user publishes in its runtime folder, and
// without one its usual addresses (https://localhost:8443, broker
// localhost:1883, its CA at cloud/ca.pem). A relative CaFile is taken from
// the folder of Cfg.ini; a CA file that is not there (or CaFile empty)
// leaves the system's authorities only. The keys are read, never written: a
// value put in the file stays as it is.
struct TCloudSettings {
    QUrl restBase{QStringLiteral("https://localhost:8443")};
    QString pushHost = QStringLiteral("localhost");
    int pushPort = 1883;
    QString caFile = QStringLiteral("cloud/ca.pem");
    // A RestBase that is not an https address with a host, as written; empty
    // when RestBase is fine or missing (the default). Sign-in is refused with
    // a message naming it rather than going to a cloud the operator did not name.
    QString refusedRestBase;

    // `baseDir` resolves a relative CaFile of Cfg.ini; `localCloudIni`, when
    // it exists, gives the defaults (the same [Cloud] keys).
    static TCloudSettings fromFile(const QString &cfgIniPath, const QString &baseDir,
                                   const QString &localCloudIni = QString());
    // Where zeqio-cloud, started without --dir, says where it listens.
    static QString localCloudFile();
    // Cfg.ini of this run.
    static TCloudSettings load();
    // Points the session's REST calls and push connection at the cloud.
    void applyTo(TCloudSession &session) const;
};
