/*
 * Holds a per-user folder through a file lock and writes a small settings file there telling where
 * the cloud listens. Claim comes first and keeps the lock's descriptor open for the life of the
 * object; Publish relies on that claim without testing it. The destructor undoes both.
 */
#include "user_folder.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TUserFolder::TUserFolder() : m_path(DefaultPath()) {}

TUserFolder::~TUserFolder() {
    // Removed while the lock is still held: once it is released, another process could publish its
    // own file, and this would delete that one.
    if (m_published) QFile::remove(QDir(m_path).filePath(EndpointFileName()));
    if (m_fd >= 0) ::close(m_fd);
}

QString TUserFolder::DefaultPath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("zeqio-cloud"));
}

bool TUserFolder::Claim(QString *why) {
    if (m_path.isEmpty() || !QDir().mkpath(m_path)) {
        *why = QStringLiteral("cannot make ") + m_path;
        return false;
    }
    // mkpath also succeeds on a folder that already exists, so the mode is set on every claim.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray lock = QFile::encodeName(QDir(m_path).filePath(QStringLiteral("zeqio-cloud.lock")));
    // O_CLOEXEC keeps programs started from here from inheriting the descriptor and holding the
    // lock after we end.
    const int fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QStringLiteral("cannot write in ") + m_path;
        return false;
    }
    // The lock, not the file's existence, is what counts: a file left by a crash blocks nobody, as
    // the system drops the lock with the process.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        *why = errno == EWOULDBLOCK ? QStringLiteral("another zeqio-cloud of this user uses ") + m_path
                                    : QStringLiteral("cannot lock ") + m_path;
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool TUserFolder::Publish(const QString &restBase, const QString &pushHost, quint16 pushPort, const QString &caFile,
                          QString *error) {
    const QString path = QDir(m_path).filePath(EndpointFileName());
    // Written to a temporary file and renamed by commit, so a reader finds the old text or the
    // whole new one.
    QSaveFile f(path);
    const QByteArray text = "[Cloud]\nRestBase=" + restBase.toUtf8() + "\nPushHost=" + pushHost.toUtf8() +
                            "\nPushPort=" + QByteArray::number(pushPort) + "\nCaFile=" + caFile.toUtf8() + "\n";
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    m_published = true;
    return true;
}
