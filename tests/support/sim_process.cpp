/*
 * Runs the simulator as a child process and talks to it in lines of text. start() gathers standard
 * output until the READY line is whole and takes the serial path and the ports from it; commands
 * then go to standard input and replies come back on standard output. Standard error is kept apart
 * and gathers in m_err.
 */
#include "support/sim_process.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

QString SimProcess::executable() {
    return qEnvironmentVariable("ZEQIO_SIM", QStringLiteral("zeqio-sim"));
}

SimProcess::~SimProcess() { stop(); }

bool SimProcess::start(const QStringList &args, int timeoutMs) {
    m_proc.setProgram(executable());
    m_proc.setArguments(args);
    m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    m_proc.start();
    if (!m_proc.waitForStarted(timeoutMs)) {
        m_error = m_proc.errorString();
        return false;
    }
    QByteArray out;
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (!m_proc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // The wait also fails when the process has ended; then more waiting is pointless.
            if (m_proc.state() == QProcess::NotRunning) break;
            continue;
        }
        out += m_proc.readAllStandardOutput();
        const int nl = out.indexOf("READY");
        // Output can arrive in pieces, so READY counts once its line end is there too.
        if (nl >= 0 && out.indexOf('\n', nl) > 0) {
            m_ready = QString::fromUtf8(out.mid(nl, out.indexOf('\n', nl) - nl)).trimmed();
            // Splits the line into key=value pairs: tcp=28899 gives key tcp and value 28899; other
            // keys are skipped.
            static const QRegularExpression kv(QStringLiteral("(\\w+)=(\\S+)"));
            for (auto it = kv.globalMatch(m_ready); it.hasNext();) {
                const auto m = it.next();
                if (m.captured(1) == QLatin1String("serial")) m_serial = m.captured(2);
                else if (m.captured(1) == QLatin1String("tcp")) m_tcp = quint16(m.captured(2).toUInt());
                else if (m.captured(1) == QLatin1String("udp")) m_udp = quint16(m.captured(2).toUInt());
            }
            return true;
        }
    }
    m_err += m_proc.readAllStandardError();
    m_error = QStringLiteral("zeqio-sim did not report READY: ") + QString::fromUtf8(out + m_err);
    stop();
    return false;
}

void SimProcess::stop() {
    if (m_proc.state() == QProcess::NotRunning) return;
    // A polite request first, with 3 seconds to comply, before the process is killed.
    m_proc.terminate();
    if (!m_proc.waitForFinished(3000)) {
        m_proc.kill();
        m_proc.waitForFinished(1000);
    }
}

void SimProcess::command(const QString &line) {
    m_proc.write(line.toUtf8() + '\n');
    // Pushes the line out here, without relying on a running event loop.
    m_proc.waitForBytesWritten(1000);
}

QString SimProcess::request(const QString &line, int timeoutMs) {
    command(line);
    QDeadlineTimer deadline(timeoutMs);
    while (!m_proc.canReadLine()) {
        if (deadline.hasExpired() || m_proc.state() == QProcess::NotRunning) return {};
        m_proc.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return QString::fromUtf8(m_proc.readLine()).trimmed();
}

QByteArray SimProcess::stderrText() {
    m_err += m_proc.readAllStandardError();
    return m_err;
}
