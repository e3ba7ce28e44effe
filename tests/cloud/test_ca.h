#pragma once
#include <QString>

// A throwaway certificate authority and a server certificate it signs for
// 127.0.0.1 and localhost, made with openssl in a folder of the caller's.
struct TTestCa {
    QString dir;
    QString caPem;     // the authority's certificate
    QString certPem;   // the server's certificate
    QString keyPem;    // the server's private key
    QString error;     // why making them failed

    // Makes both under `dir` with files named `<tag>-...`; false on failure.
    bool make(const QString &dir, const QString &tag);
};
