#include "app/restart.h"

#include <QCoreApplication>
#include <QProcess>

#include <cerrno>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

QString restartHintVariable() { return QStringLiteral("ZEQIO_RESTART_OF"); }

bool launchRestart() {
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(restartHintVariable(), QString::number(::getpid()));
    process.setProcessEnvironment(env);
    return process.startDetached();
}

void waitForPreviousInstance(int timeoutMs) {
    const QByteArray name = restartHintVariable().toLatin1();
    bool ok = false;
    const qint64 pid = qgetenv(name.constData()).toLongLong(&ok);
    qunsetenv(name.constData());
    if (!ok || pid <= 1 || pid == ::getpid()) return;
    // A process descriptor becomes readable when the process ends; one
    // blocking poll, before any window or event loop exists.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (fd < 0) return;  // already gone, or a kernel without pidfd
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, timeoutMs) < 0 && errno == EINTR) {
    }
    ::close(fd);
}
