#include "link/port_holder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>
#include <QStringList>

#include <signal.h>

#include <cerrno>

#include "base/resource_strings.h"

namespace {

// The folders a serial port's lock may be in, in the order they are tried.
QStringList lockFolders() {
    return {QStringLiteral("/var/lock"),      QStringLiteral("/etc/locks"), QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"), QStringLiteral("/tmp"),       QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"), QStringLiteral("/run/lock"), QDir::tempPath()};
}

// The lock's file name as the serial port names it: "LCK.." and the port's
// name below /dev (a path elsewhere stays whole), its slashes as underscores
// ("/dev/pts/7" -> "LCK..pts_7").
QString lockName(const QString &portName) {
    QString name = portName;
    if (name.startsWith(QLatin1String("/dev/"))) name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

bool alive(qint64 pid) { return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM); }

QString programOf(qint64 pid) {
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly)) return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The number of the pseudo-terminal a master descriptor serves, -1 for any other file.
int masterIndex(const QString &fdDir, const QString &fd, const QString &target) {
    if (target != QLatin1String("/dev/ptmx") && target != QLatin1String("/dev/pts/ptmx")) return -1;
    QFile info(fdDir + QStringLiteral("info/") + fd);
    if (!info.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("tty-index:")) return line.mid(10).trimmed().toInt();
    return -1;
}

// The parent of a process; 0 when it is gone or the system does not say.
qint64 parentOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    // "pid (comm) state ppid ...": the program's name may hold blanks and brackets.
    const QByteArray text = stat.readAll();
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 1).simplified().split(' ');
    return rest.size() > 1 ? rest[1].toLongLong() : 0;
}

std::optional<TPortHolder> holderByProc(const QString &device) {
    if (!QFileInfo(QStringLiteral("/proc/self/fd")).isDir()) return std::nullopt;
    int ptyIndex = -1;
    if (device.startsWith(QLatin1String("/dev/pts/"))) {
        bool ok = false;
        ptyIndex = device.mid(9).toInt(&ok);
        if (!ok) ptyIndex = -1;
    }
    const qint64 self = QCoreApplication::applicationPid();
    QList<qint64> holders;
    QSet<qint64> lineMakers;  // hold the far side of the pseudo-terminal
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &p : pids) {
        bool numeric = false;
        const qint64 pid = p.toLongLong(&numeric);
        if (!numeric || pid == self) continue;
        const QString fdDir = QStringLiteral("/proc/%1/fd").arg(p);
        bool holdsDevice = false;
        bool holdsFarSide = false;
        for (const QString &fd : QDir(fdDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fdDir + QLatin1Char('/') + fd);
            if (target == device) holdsDevice = true;
            else if (ptyIndex >= 0 && masterIndex(fdDir, fd, target) == ptyIndex) holdsFarSide = true;
        }
        if (holdsFarSide) lineMakers.insert(pid);
        else if (holdsDevice) holders << pid;
    }
    // What the line's maker started is the line too: a device program that
    // socat runs inherits the device's descriptor without ever using it.
    const auto madeByTheLine = [&](qint64 pid) {
        for (int depth = 0; depth < 64 && pid > 1; ++depth) {
            pid = parentOf(pid);
            if (lineMakers.contains(pid)) return true;
        }
        return false;
    };
    for (const qint64 pid : holders) {
        if (madeByTheLine(pid)) continue;
        const QString name = programOf(pid);
        return TPortHolder{pid, name.isEmpty() ? QStringLiteral("?") : name};
    }
    return std::nullopt;
}

// The live process whose lock the port has: another one, or with `here`
// this very process.
std::optional<TPortHolder> holderByLock(const QString &portName, bool here = false) {
    const QString name = lockName(portName);
    for (const QString &folder : lockFolders()) {
        const QString path = folder + QLatin1Char('/') + name;
        if (!QFileInfo::exists(path)) continue;
        QLockFile lock(path);
        TPortHolder holder;
        QString host;
        if (!lock.getLockInfo(&holder.pid, &host, &holder.program)) continue;
        if (!alive(holder.pid) || (holder.pid == QCoreApplication::applicationPid()) != here) continue;
        if (holder.program.isEmpty()) holder.program = programOf(holder.pid);
        if (holder.program.isEmpty()) holder.program = QStringLiteral("?");
        return holder;
    }
    return std::nullopt;
}

// A bare name is a device below /dev, as the serial port takes it
// ("ttyUSB0").
QString portPath(const QString &portName) {
    return portName.contains(QLatin1Char('/')) ? portName : QStringLiteral("/dev/") + portName;
}

// A link and the device it names are one port.
QString devicePath(const QString &path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

}  // namespace

std::optional<TPortHolder> serialPortHolder(const QString &portName) {
    if (portName.isEmpty()) return std::nullopt;
    const QString path = portPath(portName);
    const QString device = devicePath(path);
    if (auto holder = holderByProc(device)) return holder;
    if (auto holder = holderByLock(device)) return holder;
    if (device != path) return holderByLock(path);
    return std::nullopt;
}

bool serialPortLockedHere(const QString &portName) {
    if (portName.isEmpty()) return false;
    const QString path = portPath(portName);
    const QString device = devicePath(path);
    return holderByLock(device, true) || (device != path && holderByLock(path, true));
}

QString portHeldText(const QString &portName) {
    const auto holder = serialPortHolder(portName);
    if (!holder) return QString();
    return resStr(QStringLiteral("resPortHeldBy")).arg(portName, holder->program, QString::number(holder->pid));
}
