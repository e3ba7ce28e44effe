#pragma once
#include <QProcess>
#include <QString>

// Another program holding a serial port the plain way: `sleep` with the port
// as its standard input, so no lock file and no exclusive mode say so.
class THeldPort {
public:
    explicit THeldPort(const QString &path);
    ~THeldPort();
    THeldPort(const THeldPort &) = delete;
    THeldPort &operator=(const THeldPort &) = delete;

    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_pid; }
    // The holder ends and its descriptor with it.
    void release();

private:
    QProcess m_process;
    qint64 m_pid = 0;
};
