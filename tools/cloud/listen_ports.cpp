/*
 * Finds TCP ports that can be listened on and names the process that holds a taken one. Freedom is
 * tested by really listening for a moment, so an answer is true only for that instant and the port
 * may be gone before it is used. The holder is found in two steps through the proc file system:
 * the port leads to socket inodes, and the inodes to a process with a matching descriptor.
 */
#include "listen_ports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>

#include <memory>
#include <vector>

namespace ListenPorts {

bool IsFree(const QList<QHostAddress> &addresses, quint16 port) {
    // Keeps every test listener open until the function returns, so the addresses are tried
    // together, as they will be used. An address given twice would therefore fail.
    std::vector<std::unique_ptr<QTcpServer>> held;
    for (const QHostAddress &a : addresses) {
        auto s = std::make_unique<QTcpServer>();
        if (!s->listen(a, port)) return false;
        held.push_back(std::move(s));
    }
    return !addresses.isEmpty();
}

quint16 AnyFree(const QList<QHostAddress> &addresses, const QList<quint16> &taken) {
    if (addresses.isEmpty()) return 0;
    // The kernel picks one for the first address; the others must take the same.
    for (int attempt = 0; attempt < 32; ++attempt) {
        QTcpServer first;
        // With port 0 only the address itself can be at fault, so another attempt would not help.
        if (!first.listen(addresses.first(), 0)) return 0;
        const quint16 port = first.serverPort();
        // Must be closed before IsFree, which listens on this address and port again.
        first.close();
        if (!taken.contains(port) && IsFree(addresses, port)) return port;
    }
    return 0;
}

namespace {

// Socket inodes of TCP listeners on `port`, from the kernel's tables.
QList<QByteArray> listenerInodes(quint16 port, const QString &procRoot) {
    QList<QByteArray> inodes;
    // The tables write ports as four upper-case hex digits: 1883 becomes "075B".
    const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char *table : {"/net/tcp", "/net/tcp6"}) {
        QFile f(procRoot + QLatin1String(table));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
            const QList<QByteArray> c = lines[i].simplified().split(' ');
            if (c.size() < 10 || c[3] != "0A") continue;  // 0A: listening
            // The local address looks like "0100007F:075B"; the part after the last colon is the
            // port.
            if (c[1].mid(c[1].lastIndexOf(':') + 1).toUpper() == portHex) inodes.append(c[9]);
        }
    }
    return inodes;
}

QString processName(const QString &pidDir) {
    // The exe link gives the full file name but is often unreadable for other users' processes;
    // comm is readable then, though the kernel cuts it to 15 characters.
    const QString exe = QFile::symLinkTarget(pidDir + QStringLiteral("/exe"));
    if (!exe.isEmpty()) return QFileInfo(exe).fileName();
    QFile comm(pidDir + QStringLiteral("/comm"));
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : QString();
}

}  // namespace

QString Holder(quint16 port, const QString &procRoot) {
    const QList<QByteArray> inodes = listenerInodes(port, procRoot);
    if (inodes.isEmpty()) return {};
    QStringList wanted;
    // A descriptor of a socket is a link whose text has this form, with the inode in brackets.
    for (const QByteArray &i : inodes) wanted << QStringLiteral("socket:[%1]").arg(QString::fromLatin1(i));
    const QStringList pids = QDir(procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        bool isPid = false;
        pid.toLongLong(&isPid);
        if (!isPid) continue;
        const QString dir = procRoot + u'/' + pid;
        const QDir fds(dir + QStringLiteral("/fd"));
        // System is needed because these links point to no real file. Qt puts the folder in front
        // of the link's text, so only the part after the last slash is compared.
        for (const QString &fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (wanted.contains(QFile::symLinkTarget(fds.filePath(fd)).section(u'/', -1)))
                return QStringLiteral("%1 (pid %2)").arg(processName(dir), pid);
    }
    // Another user's descriptors are not ours to read.
    return QStringLiteral("a process of another user");
}

}  // namespace ListenPorts
