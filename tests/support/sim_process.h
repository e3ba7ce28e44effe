#pragma once
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs zeqio-sim (path from $ZEQIO_SIM) and waits for its READY line:
//   READY serial=/dev/pts/7 tcp=28899 udp=48899
class SimProcess {
public:
    SimProcess() = default;
    ~SimProcess();
    SimProcess(const SimProcess &) = delete;
    SimProcess &operator=(const SimProcess &) = delete;

    // Starts the simulator with `args`; false (and errorString()) when it did not get ready.
    bool start(const QStringList &args, int timeoutMs = 10000);
    void stop();

    QString serialPath() const { return m_serial; }
    quint16 tcpPort() const { return m_tcp; }
    quint16 udpPort() const { return m_udp; }
    QString errorString() const { return m_error; }
    QString readyLine() const { return m_ready; }

    // Sends a command line to the simulator's stdin ("di 3 on").
    void command(const QString &line);
    // Sends a command and returns the next line the simulator prints ("hr 177 1"); empty on time-out.
    QString request(const QString &line, int timeoutMs = 3000);
    // Everything the simulator wrote to stderr so far (with -v: every frame).
    QByteArray stderrText();
    QProcess &process() { return m_proc; }

    static QString executable();

private:
    QProcess m_proc;
    QString m_serial, m_error, m_ready;
    quint16 m_tcp = 0, m_udp = 0;
    QByteArray m_err;
};
