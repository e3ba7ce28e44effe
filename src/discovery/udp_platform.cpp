/*
 * Answers questions about the host's network and processes, through Qt for the addresses and
 * through Linux's /proc for the rest. To find the holder of a port, the socket tables give the
 * inodes of the sockets on it, and the descriptor links of the running processes then show who has
 * one of those inodes open. The resulting PID can be passed to GetProcessPath. Nothing is cached,
 * so each call reads the state afresh.
 */
#include "discovery/udp_platform.h"

#include <QFile>
#include <QHash>
#include <QNetworkInterface>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

QStringList GetLocalIPList() {
    QStringList list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &itf : interfaces) {
        const auto flags = itf.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack)) continue;
        // An interface may carry several addresses; each IPv4 one is listed separately.
        const auto entries = itf.addressEntries();
        for (const QNetworkAddressEntry &e : entries)
            if (e.ip().protocol() == QAbstractSocket::IPv4Protocol) list << e.ip().toString();
    }
    return list;
}

namespace {

// Socket inodes of the rows of /proc/net/<table> whose local port is `port`, in
// table order. False when the table cannot be read.
bool socketInodesOnPort(const QString &table, quint16 port, QList<quint64> &inodes) {
    QFile f(QStringLiteral("/proc/net/") + table);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // line 0 is the column header
        const QList<QByteArray> cols = lines[i].simplified().split(' ');
        // The inode is the tenth column, so a shorter row, such as the empty one after the final
        // newline, is skipped.
        if (cols.size() < 10) continue;
        const QByteArray &local = cols[1];  // "0100007F:BB83"
        const qsizetype colon = local.lastIndexOf(':');
        if (colon < 0) continue;
        bool ok = false;
        // The port is in hexadecimal: "BB83" is 48003.
        const uint localPort = local.mid(colon + 1).toUInt(&ok, 16);
        if (!ok || localPort != port) continue;
        const quint64 inode = cols[9].toULongLong(&ok);
        if (ok && inode != 0) inodes << inode;
    }
    return true;
}

}  // namespace

int GetUdpPortOwnerPid(quint16 port) {
    QList<quint64> inodes;
    const bool v4 = socketInodesOnPort(QStringLiteral("udp"), port, inodes);
    // A dual-stack socket on [::] holds the IPv4 port as well.
    const bool v6 = socketInodesOnPort(QStringLiteral("udp6"), port, inodes);
    // One readable table is enough to go on, as a host without IPv6 has no udp6 table.
    if (!v4 && !v6) return -1;
    if (inodes.isEmpty()) return 0;

    // Walk every process's descriptors in PID order; the first holder of an
    // inode wins (a forked child shares its parent's socket).
    QList<int> pids;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *e = ::readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            // Keeps entries that are numbers to the last character, which drops names such as
            // "self" and "net".
            if (end != e->d_name && *end == '\0' && pid > 0 && pid <= INT_MAX) pids << int(pid);
        }
        ::closedir(proc);
    }
    // readdir promises no order, and the first-holder rule below depends on ascending PIDs.
    std::sort(pids.begin(), pids.end());
    QHash<quint64, int> owner;
    char target[64];
    for (int pid : pids) {
        const QByteArray fdDir = "/proc/" + QByteArray::number(pid) + "/fd";
        DIR *dir = ::opendir(fdDir.constData());
        if (!dir) continue;  // gone, or not ours to look into
        while (const dirent *e = ::readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const QByteArray link = fdDir + '/' + e->d_name;
            // readlink adds no terminator, so one byte is held back for the zero that sscanf
            // needs.
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            if (n <= 0) continue;
            target[n] = '\0';
            unsigned long long inode = 0;
            // A socket's link reads like "socket:[12345]"; files and pipes do not match and are
            // passed over.
            if (std::sscanf(target, "socket:[%llu]", &inode) != 1) continue;
            if (inodes.contains(quint64(inode)) && !owner.contains(quint64(inode))) owner.insert(quint64(inode), pid);
        }
        ::closedir(dir);
    }
    // Goes by table order, so the holder of an IPv4 row is preferred to that of an IPv6 row.
    for (quint64 inode : inodes)
        if (owner.contains(inode)) return owner.value(inode);
    return 0;
}

QString GetProcessPath(int pid) {
    // Covers the 0 and -1 that GetUdpPortOwnerPid returns when it has no process to name.
    if (pid <= 0) return {};
    const QByteArray link = QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid));
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), path, sizeof path - 1);
    if (n <= 0) return {};
    return QFile::decodeName(QByteArray(path, int(n)));
}
