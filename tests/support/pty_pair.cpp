/*
 * Opens a raw pseudo-terminal pair and moves bytes over its master side. That side is
 * non-blocking, so the methods wait in poll(), the reads within a time limit. openRawTerminal()
 * opens a terminal by its path in the same raw mode.
 */
#include "support/pty_pair.h"

#include <QElapsedTimer>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    char name[256] = {};
    termios tio{};
    // Raw mode keeps the terminal from echoing or translating bytes, which would spoil binary
    // frames.
    cfmakeraw(&tio);
    if (openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        // Both at -1 make isValid() false and leave the destructor nothing to close.
        m_master = m_slave = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PtyPair::~PtyPair() {
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
}

bool PtyPair::write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // A full buffer is no failure: wait up to 50 ms for room, then try the rest again.
            if (errno == EAGAIN || errno == EINTR) {
                pollfd p{m_master, POLLOUT, 0};
                ::poll(&p, 1, 50);
                continue;
            }
            return false;
        }
        done += n;
    }
    return true;
}

QByteArray PtyPair::read(int count, int timeoutMs) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (out.size() < count && t.elapsed() < timeoutMs) {
        pollfd p{m_master, POLLIN, 0};
        if (::poll(&p, 1, int(qMax<qint64>(1, timeoutMs - t.elapsed()))) <= 0) continue;
        // Never take more than is still due: what follows belongs to the next read.
        char buf[1024];
        const size_t due = qMin<size_t>(sizeof buf, size_t(count - out.size()));
        const ssize_t n = ::read(m_master, buf, due);
        if (n > 0) out.append(buf, n);
    }
    return out;
}

QByteArray PtyPair::readUntilQuiet(int quietMs, int timeoutMs) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        pollfd p{m_master, POLLIN, 0};
        // The first byte may take the whole time limit; once something came, a gap of quietMs ends
        // the read.
        const int r = ::poll(&p, 1, out.isEmpty() ? int(timeoutMs - t.elapsed()) : quietMs);
        if (r <= 0) {
            if (!out.isEmpty()) break;
            continue;
        }
        char buf[1024];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
    }
    return out;
}

int openRawTerminal(const QString &path) {
    // O_NOCTTY keeps the device from becoming the process's controlling terminal.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return -1;
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}
