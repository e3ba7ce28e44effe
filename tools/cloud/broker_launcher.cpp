/*
 * Runs a mosquitto broker as a child process from files it generates. Start keeps the settings,
 * writes the password file, access list and configuration, then launches the program and waits
 * until its listeners accept connections; Restart skips the writing and reuses the configuration
 * path kept from the last Start. They share one QProcess, so a running broker is ended before the
 * next is started. Failures come back as false with the error text set.
 */
#include "broker_launcher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTcpSocket>

#include <csignal>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// QSaveFile fills a temporary file and renames it over the target in commit, so a reader finds the
// old file or the complete new one. Permissions are narrowed before the content goes in. A failed
// write makes commit fail too, so write needs no check of its own.
bool writePrivate(const QString &path, const QByteArray &content, QString *error) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    f.write(content);
    if (!f.commit()) {
        *error = QStringLiteral("cannot write ") + path;
        return false;
    }
    return true;
}

// Account names and device ids become lines of mosquitto's files and parts
// of topics: one per line, no blanks, no topic wildcards.
bool isPlainName(const QString &a) {
    if (a.isEmpty()) return false;
    for (QChar c : a)
        if (c.isSpace() || c == u':' || c == u'/' || c == u'+' || c == u'#' || c.unicode() < 0x20) return false;
    return true;
}

}  // namespace

void TBrokerLauncher::TSettings::addAccounts(const TCloudData &data) {
    for (const TSimAccount &a : data.Accounts()) {
        accounts.insert(a.account, a.password);
        // DevicesOf turns "*" into the ids that exist, so the access list later names real
        // devices. An account without devices still gets an entry, with an empty list.
        QStringList ids;
        for (const TSimDevice *d : data.DevicesOf(a.account)) ids.append(d->id);
        devices.insert(a.account, ids);
    }
}

TBrokerLauncher::~TBrokerLauncher() { Stop(); }

QString TBrokerLauncher::BrokerProgram() {
    QString p = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    // The PATH of an ordinary user often lacks /usr/sbin, where some distributions install the
    // broker.
    if (p.isEmpty()) p = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin")});
    return p;
}

bool TBrokerLauncher::Start(const TSettings &settings, QString *error) {
    Stop();
    m_settings = settings;
    return WriteFiles(error) && Launch(error);
}

bool TBrokerLauncher::Restart(QString *error) {
    Stop();
    return Launch(error);
}

bool TBrokerLauncher::WriteFiles(QString *error) {
    const QDir d(m_settings.dir);
    const QString passwd = d.filePath(QStringLiteral("broker.passwd"));
    const QString acl = d.filePath(QStringLiteral("broker.acl"));
    m_config = d.filePath(QStringLiteral("broker.conf"));

    // The service account goes into a copy, so it gets a password but no device section below. An
    // account of the same name would lose its own password here; callers must keep the names
    // apart.
    QMap<QString, QString> all = m_settings.accounts;
    all.insert(m_settings.serviceUser, m_settings.servicePassword);
    QByteArray plain;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        // A colon in a name would shift the border to the password, and a newline in a password
        // would begin another entry.
        if (!isPlainName(it.key()) || it.value().contains(u'\n')) {
            *error = QStringLiteral("account %1 cannot be given to the broker").arg(it.key());
            return false;
        }
        plain += it.key().toUtf8() + ':' + it.value().toUtf8() + '\n';
    }
    // mosquitto_passwd -U hashes the file in place, so no password is ever
    // on a command line; the clear text lives only for that moment, owner-only.
    if (!writePrivate(passwd, plain, error)) return false;
    plain.fill('\0');
    QProcess hasher;
    hasher.setProcessChannelMode(QProcess::MergedChannels);
    hasher.start(QStringLiteral("mosquitto_passwd"), {QStringLiteral("-U"), passwd});
    const bool hashed = hasher.waitForFinished(30000) && hasher.exitStatus() == QProcess::NormalExit &&
                        hasher.exitCode() == 0;
    // After a failure or the 30 second limit the file may still hold clear text, so it must not
    // stay.
    if (!hashed) {
        QFile::remove(passwd);
        *error = QStringLiteral("mosquitto_passwd failed: ") + QString::fromLocal8Bit(hasher.readAll()).trimmed() +
                 hasher.errorString();
        return false;
    }

    QByteArray aclText;
    aclText += "user " + m_settings.serviceUser.toUtf8() + "\ntopic readwrite zeq/#\n\n";
    // Each account reads its own devices' topics only: a wildcard would hand
    // every account every device.
    for (auto it = m_settings.devices.cbegin(); it != m_settings.devices.cend(); ++it) {
        if (!m_settings.accounts.contains(it.key())) continue;
        aclText += "user " + it.key().toUtf8() + "\n";
        for (const QString &id : it.value()) {
            if (!isPlainName(id)) {
                *error = QStringLiteral("device %1 cannot be given to the broker").arg(id);
                return false;
            }
            aclText += "topic read zeq/dev/" + id.toUtf8() + "/data\n";
            aclText += "topic read zeq/dev/" + id.toUtf8() + "/status\n";
        }
        aclText += "\n";
    }
    // Patterns hold for every user, with %u replaced by the name signed in with: guest may write
    // zeq/dev/ID/set/guest but not zeq/dev/ID/set/demo. The last level therefore tells who sent a
    // command.
    aclText += "pattern write zeq/dev/+/set/%u\n"
               "pattern read zeq/user/%u/reply/+\n";
    if (!writePrivate(acl, aclText, error)) return false;

    // Run as ourselves: as root mosquitto would switch to its own user, which
    // cannot read our owner-only files.
    const struct passwd *pw = ::getpwuid(::getuid());
    QByteArray conf;
    conf += "per_listener_settings false\n"
            "allow_anonymous false\n"
            "persistence false\n"
            "log_dest stderr\n"
            "log_type error\nlog_type warning\nlog_type notice\n";
    if (pw) conf += "user " + QByteArray(pw->pw_name) + "\n";
    conf += "password_file " + passwd.toUtf8() + "\n";
    conf += "acl_file " + acl.toUtf8() + "\n";
    for (const QString &address : QStringList{m_settings.bindAddress} + m_settings.moreBindAddresses) {
        conf += "listener " + QByteArray::number(m_settings.port) + " " + address.toUtf8() + "\n";
        conf += "cafile " + m_settings.certs.caFile.toUtf8() + "\n";
        conf += "certfile " + m_settings.certs.certFile.toUtf8() + "\n";
        conf += "keyfile " + m_settings.certs.keyFile.toUtf8() + "\n";
        conf += "tls_version tlsv1.2\n";
    }
    return writePrivate(m_config, conf, error);
}

bool TBrokerLauncher::Launch(QString *error) {
    const QString program = BrokerProgram();
    if (program.isEmpty()) {
        *error = QStringLiteral("mosquitto is not installed");
        return false;
    }
    m_output.clear();
    m_proc.setProcessChannelMode(QProcess::MergedChannels);
    // The broker must not outlive us, even when we are killed outright.
    m_proc.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // The death signal follows the thread that starts the child, not the whole process, so this
    // has to run on a thread that lives as long as the broker should.
    m_proc.start(program, {QStringLiteral("-c"), m_config});
    if (!m_proc.waitForStarted(10000)) {
        *error = QStringLiteral("mosquitto cannot be started: ") + m_proc.errorString();
        return false;
    }
    // Ready once each listener accepts a TCP connection. Whether it is our
    // broker that answers is for the caller to find out (by signing in): a
    // broker that could not listen ends, which the loop sees.
    QStringList waiting = QStringList{m_settings.bindAddress} + m_settings.moreBindAddresses;
    // The 20 seconds cover all listeners together; an address that has accepted once leaves the
    // list and is not tried again.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(waiting.first(), m_settings.port);
        if (probe.waitForConnected(500)) {
            probe.abort();
            waiting.removeFirst();
            if (waiting.isEmpty()) return true;
            continue;
        }
        // A refused connection fails at once, so this wait is also the pause between tries. It
        // returns true when the broker ends, and then no further probe can succeed.
        if (m_proc.state() == QProcess::NotRunning || m_proc.waitForFinished(200)) break;
    }
    *error = QStringLiteral("mosquitto did not start listening on port %1: %2")
                 .arg(m_settings.port)
                 .arg(Output().trimmed());
    Stop();
    return false;
}

void TBrokerLauncher::Kill() {
    if (m_proc.state() == QProcess::NotRunning) return;
    m_proc.kill();
    m_proc.waitForFinished(10000);
    Output();
}

void TBrokerLauncher::Stop() {
    // Lets Start, a failed Launch and the destructor call this whether or not a broker runs.
    if (m_proc.state() == QProcess::NotRunning) return;
    m_proc.terminate();
    if (!m_proc.waitForFinished(10000)) {
        m_proc.kill();
        m_proc.waitForFinished(10000);
    }
    Output();
}

QString TBrokerLauncher::Output() {
    // readAll empties the pipe, so output a caller has already read through Process() is missing
    // here. The bytes are kept raw and decoded as a whole, so a character split between two reads
    // still comes out right.
    m_output += m_proc.readAll();
    return QString::fromLocal8Bit(m_output);
}
