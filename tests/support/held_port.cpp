#include "support/held_port.h"

#include <unistd.h>

THeldPort::THeldPort(const QString &path) {
    m_process.setStandardInputFile(path);
    // The test's own terminals (the far side of the line above all) stay
    // with the test: a holder of both sides of a pseudo-terminal would be the
    // line itself, not a program that holds the port.
    m_process.setChildProcessModifier([] {
        for (int fd = 3; fd < 1024; ++fd)
            if (::isatty(fd)) ::close(fd);
    });
    m_process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
    // Started means exec'd: the descriptor is the holder's from then on.
    if (m_process.waitForStarted()) m_pid = m_process.processId();
}

THeldPort::~THeldPort() { release(); }

void THeldPort::release() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.kill();
    m_process.waitForFinished();
}
