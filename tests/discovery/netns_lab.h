#pragma once
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

// Hosts in Linux network namespaces joined by a bridge that lives in a namespace
// of its own, so that UDP broadcasts travel between them as on a real LAN. Host
// k gets the address 10.213.0.(k+1)/24 on its interface eth0; a host with two
// interfaces also gets 10.213.0.(k+101)/24 on eth1, on the same bridge.
// Namespace names carry our PID, so runs never collide; everything is removed
// on destruction, and namespaces left behind by a crashed run are swept away
// by the next one.
class NetnsLab {
public:
    NetnsLab();
    ~NetnsLab();
    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;

    // Builds the bridge and one namespace per host, `twoInterfaceHost` with two
    // interfaces, the others with one. False
    // with error() when namespaces cannot be made here (not root, no iproute2).
    bool create(const QStringList &hosts, const QString &twoInterfaceHost = QString());
    QString error() const { return m_error; }

    QString nsName(const QString &host) const;
    QString address(const QString &host, int itf = 0) const;

    // Moves the calling thread into the host's namespace: sockets opened from
    // now on belong to it. leave() returns to the namespace we started in.
    bool enter(const QString &host);
    void leave();

    // Starts `program` inside the host's namespace; the process is owned by the
    // lab and stopped at destruction.
    QProcess *start(const QString &host, const QString &program, const QStringList &args);
    // Starts zeqio-sim ($ZEQIO_SIM) and waits for its READY line; null with error().
    QProcess *startSim(const QString &host, const QStringList &args);

    void destroy();

private:
    bool ip(const QStringList &args);
    static void sweepStale();

    QString m_prefix;
    QStringList m_hosts;
    QStringList m_namespaces;
    QList<QProcess *> m_procs;
    int m_home = -1;  // our own network namespace
    QString m_error;
};

// Whether a failure to build namespaces should fail a test rather than skip it:
// under CI, or when running as root, namespaces are expected to work.
bool netnsRequired();
