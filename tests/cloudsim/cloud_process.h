#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Runs zeqio-cloud (path from $ZEQIO_CLOUD, else the one built here) on free
// ports and waits for its line
//   READY rest=https://localhost:8443 mqtt=localhost:1883 ca=/tmp/x/ca.pem
class TCloudProcess {
public:
    TCloudProcess() = default;
    ~TCloudProcess();
    TCloudProcess(const TCloudProcess &) = delete;
    TCloudProcess &operator=(const TCloudProcess &) = delete;

    // False (and errorString()) when it did not get ready.
    bool start(const QStringList &extraArgs = {}, int timeoutMs = 60000);
    // With exactly these arguments: no ports or folder of ours.
    bool startWith(const QStringList &args, int timeoutMs = 60000);
    // The REST port of the READY line.
    quint16 restPort() const;
    void stop();

    QString restBase() const { return m_rest; }  // https://localhost:<port>
    QString pushHost() const { return QStringLiteral("localhost"); }
    quint16 pushPort() const { return m_mqttPort; }
    QString caFile() const { return m_ca; }
    // The folder given with --dir.
    QString dir() const { return m_dir.path(); }
    QString errorString() const { return m_error; }
    QByteArray stderrText();
    QProcess &process() { return m_proc; }

    static QString executable();

private:
    QTemporaryDir m_dir;
    QProcess m_proc;
    QString m_rest, m_ca, m_error;
    quint16 m_mqttPort = 0;
    QByteArray m_err;
};
