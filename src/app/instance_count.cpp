/*
 * Finds out in two independent ways whether other copies of the program run. The counting
 * functions walk the process directories and compare executable names. TSettingsFolderLock takes a
 * kernel lock on a file in the settings folder and keeps the descriptor open as its claim.
 */
#include "app/instance_count.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The kernel's limit for a process's command name, without the terminating NUL.
constexpr int kCommLength = 15;

QString exeNameOf(const QString &procDir) {
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (target.isEmpty()) return {};
    // A binary replaced while it runs (an update) still counts as itself.
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return QFileInfo(target).fileName();
}

QString commOf(const QString &procDir) {
    QFile f(procDir + QStringLiteral("/comm"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).trimmed();
}
}  // namespace

int countInstancesOf(const QString &exeFileName, const QString &procRoot) {
    if (exeFileName.isEmpty()) return 0;
    // Used only where the executable link gives no name: a 20-character name is then compared by
    // its first 15 characters.
    const QString comm = exeFileName.left(kCommLength);
    int count = 0;
    const QStringList entries = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        // Only the flag matters: a directory whose name is not a number is no process.
        entry.toLongLong(&isPid);
        if (!isPid) continue;
        const QString dir = procRoot + u'/' + entry;
        const QString name = exeNameOf(dir);
        if (!name.isEmpty()) {
            if (name.compare(exeFileName, Qt::CaseInsensitive) == 0) ++count;
        } else {
            const QString c = commOf(dir);
            if (!c.isEmpty() && c.compare(comm, Qt::CaseInsensitive) == 0) ++count;
        }
    }
    return count;
}

int countOwnInstances() {
    QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString deleted = QStringLiteral(" (deleted)");
    if (self.endsWith(deleted)) self.chop(deleted.size());
    // This process runs, so the result is at least 1 even if its own link cannot be read.
    return qMax(1, countInstancesOf(QFileInfo(self).fileName()));
}

TSettingsFolderLock::TSettingsFolderLock(const QString &dir) : m_dir(dir) {
    const QByteArray path = QFile::encodeName(QDir(dir).filePath(lockFileName()));
    // Close-on-exec, so the copy started again by a new product selection
    // does not inherit the claim of the one it replaces.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only a lock held elsewhere means shared; other errors do not. errno is read before
        // close() can change it.
        m_shared = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    m_fd = fd;
}

TSettingsFolderLock::~TSettingsFolderLock() {
    // Closing the descriptor gives up the lock; the file stays.
    if (m_fd >= 0) ::close(m_fd);
}
