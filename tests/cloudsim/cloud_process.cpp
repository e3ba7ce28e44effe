/*
 * Launches the cloud simulator as a child process and learns its addresses from the READY line it
 * prints, so that tests can connect to it. start() picks two free ports and hands them, with a
 * temporary folder, to startWith(), which fills in the REST base, push port and CA path that the
 * getters return. These stay unset until a start succeeds. stop(), which the destructor also
 * calls, asks the process to end and uses force only after a timeout.
 */
#include "cloud_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QUrl>

#include "support/free_port.h"

QString TCloudProcess::executable() {
    return qEnvironmentVariable("ZEQIO_CLOUD", QStringLiteral(ZEQIO_CLOUD_BIN));
}

TCloudProcess::~TCloudProcess() { stop(); }

bool TCloudProcess::start(const QStringList &extraArgs, int timeoutMs) {
    const quint16 rest = freeTcpPort();
    quint16 mqtt = freeTcpPort();
    while (mqtt == rest) mqtt = freeTcpPort();
    // extraArgs come last, so a caller's own --dir follows the one given here; dirLeftAsItWas
    // counts on the later one taking effect.
    return startWith(QStringList{QStringLiteral("--rest-port"), QString::number(rest), QStringLiteral("--mqtt-port"),
                                 QString::number(mqtt), QStringLiteral("--dir"), m_dir.path()} +
                         extraArgs,
                     timeoutMs);
}

quint16 TCloudProcess::restPort() const { return quint16(QUrl(m_rest).port()); }

bool TCloudProcess::startWith(const QStringList &args, int timeoutMs) {
    m_proc.setProgram(executable());
    m_proc.setArguments(args);
    m_proc.start();
    if (!m_proc.waitForStarted(timeoutMs)) {
        m_error = m_proc.errorString();
        return false;
    }
    QByteArray out;
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired() && m_proc.state() != QProcess::NotRunning) {
        m_proc.waitForReadyRead(200);
        out += m_proc.readAllStandardOutput();
        m_err += m_proc.readAllStandardError();
        const qsizetype at = out.indexOf("READY");
        // Output arrives in pieces, so parsing waits for the newline after READY. Without it a
        // read ending in "mqtt=localhost:18" would give port 18 instead of 1883.
        if (at < 0 || out.indexOf('\n', at) < 0) continue;
        const QString line = QString::fromUtf8(out.mid(at, out.indexOf('\n', at) - at));
        static const QRegularExpression kv(QStringLiteral("(\\w+)=(\\S+)"));
        for (auto it = kv.globalMatch(line); it.hasNext();) {
            const auto m = it.next();
            if (m.captured(1) == QLatin1String("rest")) m_rest = m.captured(2);
            else if (m.captured(1) == QLatin1String("mqtt")) m_mqttPort = quint16(m.captured(2).section(u':', -1).toUInt());
            else if (m.captured(1) == QLatin1String("ca")) m_ca = m.captured(2);
        }
        return true;
    }
    m_err += m_proc.readAllStandardError();
    m_error = QStringLiteral("zeqio-cloud did not report READY: ") + QString::fromUtf8(out + m_err);
    stop();
    return false;
}

void TCloudProcess::stop() {
    if (m_proc.state() == QProcess::NotRunning) return;
    m_proc.terminate();
    // Waits long enough for the simulator to remove its private files, which kill() would give it
    // no chance to do.
    if (!m_proc.waitForFinished(15000)) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
    m_err += m_proc.readAllStandardError();
}

QByteArray TCloudProcess::stderrText() {
    m_err += m_proc.readAllStandardError();
    return m_err;
}
