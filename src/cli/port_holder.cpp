#include "cli/port_holder.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStringList>

#include <signal.h>

#include <cerrno>

namespace {

// The folders a serial port's lock may be in, in the order they are tried.
QStringList lockFolders() {
    return {QStringLiteral("/var/lock"),      QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"), QDir::tempPath()};
}

// The lock's file name as the serial port names it: "LCK.." and the port's
// name below /dev (a path elsewhere stays whole, a link is not followed), its
// slashes as underscores ("/dev/pts/7" -> "LCK..pts_7").
QString lockName(const QString &portName) {
    QString name = portName;
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool alive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

}  // namespace

std::optional<TPortHolder> serialPortHolder(const QString &portName) {
    const QString name = lockName(portName);
    for (const QString &folder : lockFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) continue;
        QLockFile lock(path);
        TPortHolder holder;
        QString host;
        if (!lock.getLockInfo(&holder.pid, &host, &holder.program)) continue;
        if (alive(holder.pid)) return holder;
    }
    return std::nullopt;
}
