/*
 * Carries bytes between the simulator and whoever opens the slave side of a pseudo-terminal.
 * open() makes the pair, places the optional link and only then starts watching the master; from
 * there readAvailable() turns arriving bytes into received(), while write() pushes bytes the other
 * way without ever waiting for a reader.
 */
#include "pty_line.h"

#include "sim_log.h"

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyLine::PtyLine(QObject *parent) : QObject(parent) {}

PtyLine::~PtyLine() {
    removeLink();
    // The notifier has no parent, so it is deleted by hand, before the master it watches is
    // closed.
    delete m_notifier;
    if (m_master >= 0) ::close(m_master);
    if (m_slave >= 0) ::close(m_slave);
}

bool PtyLine::open(const QString &linkPath, QString *error) {
    char name[256] = {};
    termios tio{};
    // Raw mode turns off echo and newline translation, which would alter binary frames.
    cfmakeraw(&tio);
    if (::openpty(&m_master, &m_slave, name, &tio, nullptr) != 0) {
        *error = QStringLiteral("cannot make a pseudo-terminal: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        m_master = m_slave = -1;
        return false;
    }
    m_slavePath = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);

    if (!linkPath.isEmpty()) {
        const QFileInfo existing(linkPath);
        // exists() follows the link and is false when its target is gone, so a dangling link is
        // found only by isSymLink().
        if (existing.exists() || existing.isSymLink()) {
            // Replace a link a previous run left behind, never a real file.
            if (!existing.isSymLink()) {
                *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
                return false;
            }
            QFile::remove(linkPath);
        }
        if (::symlink(name, QFile::encodeName(linkPath).constData()) != 0) {
            *error = QStringLiteral("cannot make the link %1: %2")
                         .arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Remembered only once the link is made, so that removeLink() does nothing after a failed
        // attempt.
        m_link = linkPath;
    }

    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyLine::readAvailable);
    return true;
}

void PtyLine::readAvailable() {
    QByteArray got;
    char buf[4096];
    // Reads until the non-blocking master has no more, so a burst longer than 4096 bytes still
    // goes out as one signal.
    for (;;) {
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    if (!got.isEmpty()) Q_EMIT received(got);
}

void PtyLine::write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The kernel may take only part of the bytes; the loop goes on from there, and a full
        // buffer ends it with the rest logged as lost.
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            simlog::traffic(QStringLiteral("serial"), "-> (lost, nobody reads)", bytes.mid(done));
            return;
        }
    }
}

void PtyLine::dropUnread() {
    // What the master wrote is the slave's unread input, hence the input queue of the slave is
    // flushed.
    if (m_slave >= 0) ::tcflush(m_slave, TCIFLUSH);
}

void PtyLine::removeLink() {
    if (m_link.isEmpty()) return;
    // Only our own link: another run may have taken the name since.
    const QFileInfo info(m_link);
    if (info.isSymLink() && info.symLinkTarget() == m_slavePath) QFile::remove(m_link);
    m_link.clear();
}
