#pragma once
#include <QString>
#include <QStringList>

// Certificates made at start under a throwaway authority: ca.pem (kept, for
// clients to trust), server.pem and server.key (for the broker and the REST
// server). The authority's key is deleted once the server certificate is
// signed, so nothing else can ever be signed with it.
struct TCertFiles {
    QString caFile;
    QString certFile;
    QString keyFile;
};

// `names` are the host names and IPv4 addresses the server certificate must
// carry ("localhost", "127.0.0.1"). False with `error` set when openssl fails.
bool MakeThrowawayCerts(const QString &dir, const QStringList &names, TCertFiles *out, QString *error);
