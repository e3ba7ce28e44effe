/*
 * Builds a small virtual network out of Linux network namespaces, so that programs can talk as if
 * they ran on separate hosts. One namespace holds a bridge, and each host's namespace is linked to
 * it by veth pairs within one /24 subnet. After create, programs are started inside a host, or the
 * calling thread itself enters one and later leaves. The lab records its namespaces and processes
 * as it makes them, so destroy can also clear up after a create that failed halfway.
 */
#include "netns_lab.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

namespace {

const QString kNsDir = QStringLiteral("/run/netns");
const QString kStem = QStringLiteral("zqd");
// Tells apart several labs in one process, whose names share the process ID.
int g_serial = 0;

QString simExecutable() { return qEnvironmentVariable("ZEQIO_SIM", QStringLiteral("zeqio-sim")); }

}  // namespace

// True in CI or as root.
bool netnsRequired() { return qEnvironmentVariableIsSet("CI") || ::geteuid() == 0; }

NetnsLab::NetnsLab() {
    m_prefix = QStringLiteral("%1%2n%3").arg(kStem).arg(::getpid()).arg(++g_serial);
    // setns acts on a single thread, so the way back is this thread's own namespace; close-on-exec
    // keeps the descriptor out of child processes.
    m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    sweepStale();
}

NetnsLab::~NetnsLab() {
    // destroy must run before the close, because it returns to the home namespace through m_home.
    destroy();
    if (m_home >= 0) ::close(m_home);
}

// Removes namespaces left by processes that have ended. From "zqd123n1-bridge" the text between
// the stem and the next "n" gives process 123; if /proc/123 exists the name is kept, which spares
// labs of running tests.
void NetnsLab::sweepStale() {
    const QStringList names = QDir(kNsDir).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &n : names) {
        if (!n.startsWith(kStem)) continue;
        const qsizetype end = n.indexOf(u'n', kStem.size());
        bool ok = false;
        const int pid = n.mid(kStem.size(), end - kStem.size()).toInt(&ok);
        if (!ok || QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid))) continue;
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), n});
    }
}

// False on a timeout, a crash or a non-zero exit code; m_error then holds the command and its
// merged output.
bool NetnsLab::ip(const QStringList &args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("ip"), args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        m_error = QStringLiteral("ip %1: %2").arg(args.join(u' '), QString::fromLocal8Bit(p.readAll()).trimmed());
        if (p.error() == QProcess::FailedToStart) m_error += QStringLiteral(" (iproute2 missing?)");
        return false;
    }
    return true;
}

QString NetnsLab::nsName(const QString &host) const { return m_prefix + u'-' + host; }

// The second host's second interface gets 1 + 1 + 100 = 102. The two ranges stay apart for up to
// 100 hosts.
QString NetnsLab::address(const QString &host, int itf) const {
    return QStringLiteral("10.213.0.%1").arg(m_hosts.indexOf(host) + 1 + 100 * itf);
}

bool NetnsLab::create(const QStringList &hosts, const QString &twoInterfaceHost) {
    // address looks up the host's position in m_hosts, so the list must be set before the
    // interfaces are configured.
    m_hosts = hosts;
    const QString bridgeNs = nsName(QStringLiteral("bridge"));
    if (!ip({QStringLiteral("netns"), QStringLiteral("add"), bridgeNs})) return false;
    m_namespaces << bridgeNs;
    auto inBridge = [&](QStringList args) { return ip(QStringList{QStringLiteral("-n"), bridgeNs} + args); };
    if (!inBridge({"link", "add", "br0", "type", "bridge"}) || !inBridge({"link", "set", "br0", "up"}) ||
        !inBridge({"link", "set", "lo", "up"}))
        return false;
    for (int k = 0; k < hosts.size(); ++k) {
        const QString ns = nsName(hosts[k]);
        if (!ip({QStringLiteral("netns"), QStringLiteral("add"), ns})) return false;
        m_namespaces << ns;
        if (!ip({"-n", ns, "link", "set", "lo", "up"})) return false;
        const int interfaces = hosts[k] == twoInterfaceHost ? 2 : 1;
        for (int i = 0; i < interfaces; ++i) {
            // The bridge side is named after the host and interface; the host
            // side is plain ethN.
            const QString port = QStringLiteral("p%1i%2").arg(k).arg(i);
            const QString eth = QStringLiteral("eth%1").arg(i);
            // The peer is created directly inside the host's namespace, so every host can have its
            // own eth0. The chain stops at the first command that fails.
            if (!inBridge({"link", "add", port, "type", "veth", "peer", "name", eth, "netns", ns}) ||
                !inBridge({"link", "set", port, "master", "br0"}) || !inBridge({"link", "set", port, "up"}) ||
                !ip({"-n", ns, "addr", "add", address(hosts[k], i) + "/24", "dev", eth}) ||
                !ip({"-n", ns, "link", "set", eth, "up"}))
                return false;
        }
    }
    return true;
}

// Moves just the calling thread. Sockets opened earlier stay in their old namespace, so those
// meant for the host must be opened after this call.
bool NetnsLab::enter(const QString &host) {
    const QByteArray path = QFile::encodeName(kNsDir + u'/' + nsName(host));
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        m_error = QStringLiteral("cannot open %1").arg(QString::fromLocal8Bit(path));
        return false;
    }
    const bool ok = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    if (!ok) m_error = QStringLiteral("setns into %1 failed").arg(nsName(host));
    return ok;
}

void NetnsLab::leave() {
    if (m_home >= 0) ::setns(m_home, CLONE_NEWNET);
}

QProcess *NetnsLab::start(const QString &host, const QString &program, const QStringList &args) {
    auto *p = new QProcess;
    // Recorded before the start, so destroy frees the process even when starting fails; the caller
    // must not delete it.
    m_procs << p;
    p->setProcessChannelMode(QProcess::SeparateChannels);
    // `ip netns exec` replaces itself by the program, so the process ID is the program's.
    p->start(QStringLiteral("ip"), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), nsName(host), program} + args);
    // This confirms that ip itself started; a program that ip can't run shows up later, as an
    // early exit.
    if (!p->waitForStarted(5000)) {
        m_error = QStringLiteral("cannot start %1: %2").arg(program, p->errorString());
        return nullptr;
    }
    return p;
}

// Waits up to ten seconds for the READY line. The output read until then is consumed, so the
// caller can't read it from the process again.
QProcess *NetnsLab::startSim(const QString &host, const QStringList &args) {
    QProcess *p = start(host, simExecutable(), args);
    if (!p) return nullptr;
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // False means either a timeout or an ended process; just the latter breaks off early, the
        // former leaves the decision to the deadline.
        if (!p->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            if (p->state() == QProcess::NotRunning) break;
            continue;
        }
        out += p->readAllStandardOutput();
        // Output may arrive in pieces, so READY counts once its line is complete.
        if (out.contains("READY") && out.indexOf('\n', out.indexOf("READY")) > 0) return p;
    }
    m_error = QStringLiteral("zeqio-sim in %1 did not get ready: %2 %3")
                  .arg(host, QString::fromLocal8Bit(out), QString::fromLocal8Bit(p->readAllStandardError()));
    return nullptr;
}

void NetnsLab::destroy() {
    // The thread must leave first, or it would stay in a namespace about to be deleted and keep it
    // alive; the processes are stopped first for the same reason.
    leave();
    for (QProcess *p : m_procs) {
        if (p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000)) {
                p->kill();
                p->waitForFinished(1000);
            }
        }
        delete p;
    }
    m_procs.clear();
    // Deleting a namespace takes its veth ends with it.
    for (const QString &ns : std::as_const(m_namespaces))
        QProcess::execute(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), ns});
    // With both lists empty a second call has nothing to do, so the destructor may follow an
    // explicit destroy.
    m_namespaces.clear();
}
