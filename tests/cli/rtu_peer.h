#pragma once
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A third-party Modbus RTU server (Debian's pymodbus, run by the system's
// python) at address `unit`, on one end of a pseudo-terminal pair that socat
// makes; the code under test opens the other end, path().
class RtuPeer {
public:
    RtuPeer() = default;
    ~RtuPeer();
    RtuPeer(const RtuPeer &) = delete;
    RtuPeer &operator=(const RtuPeer &) = delete;

    // False (and errorString()) when the server did not get ready.
    bool start(int unit);
    QString path() const { return m_dir.filePath(QStringLiteral("line")); }
    QString errorString() const { return m_error; }

private:
    QTemporaryDir m_dir;
    QProcess m_socat;
    QProcess m_server;
    QString m_error;
};
