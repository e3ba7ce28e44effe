#include "fleet/fleet_csv.h"

#include <QDateTime>
#include <QSaveFile>

#include "fleet/fleet.h"
#include "fleet/fleet_table_model.h"

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");

QString field(const QString &text) {
    // A leading sign would make a spreadsheet read a name as a formula.
    QString t = text;
    if (!t.isEmpty() && QStringLiteral("=+-@").contains(t.front())) t.prepend(u'\'');
    if (!t.contains(u',') && !t.contains(u'"') && !t.contains(u'\n') && !t.contains(u'\r')) return t;
    return u'"' + QString(t).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

namespace FleetCsv {

QString isoTime(qint64 msSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray line(const QStringList &fields) {
    QStringList out;
    for (const QString &f : fields) out << field(f);
    return out.join(u',').toUtf8() + '\n';
}

QByteArray snapshot(const TFleet &fleet, qint64 nowMs) {
    QByteArray out = kBom + line({"time", "name", "ip", "port", "address", "kind", "software", "hardware", "state",
                                  "answer_age_ms", "di", "do", "analog", "timeouts", "errors"});
    const QString when = isoTime(nowMs);
    for (int i = 0; i < fleet.count(); ++i) {
        const TFleetPoller &p = fleet.poller(i);
        const TFleetStatus &s = p.status();
        const TFleetTarget &t = p.target();
        static const char *const states[] = {"connecting", "online", "offline"};
        out += line({when, s.name, t.ip, QString::number(t.port), QString::number(t.address),
                     TFleetTableModel::kindText(s.kind), s.softwareVersion, s.hardwareVersion,
                     QString::fromLatin1(states[s.state]),
                     s.lastAnswerMs > 0 ? QString::number(nowMs - s.lastAnswerMs) : QString(),
                     TFleetTableModel::bitsText(s.inputs, s.points), TFleetTableModel::bitsText(s.outputs, s.points),
                     TFleetTableModel::analogText(s), QString::number(s.timeouts), QString::number(s.errors)});
    }
    return out;
}

QString saveSnapshot(const TFleet &fleet, qint64 nowMs, const QString &path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(snapshot(fleet, nowMs)) < 0 || !file.commit())
        return file.errorString();
    return {};
}

}  // namespace FleetCsv

TFleetEventLog::~TFleetEventLog() { close(); }

QString TFleetEventLog::open(const QString &path) {
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) return m_file.errorString();
    if (m_file.size() == 0 && m_file.write(kBom + FleetCsv::line({"time", "name", "ip", "address", "point", "state"})) < 0) {
        const QString why = m_file.errorString();
        m_file.close();
        return why;
    }
    m_file.flush();
    return {};
}

void TFleetEventLog::close() {
    if (m_file.isOpen()) m_file.close();
}

bool TFleetEventLog::record(qint64 ms, const QString &name, const QString &ip, int address, bool output, int n, bool on) {
    if (!m_file.isOpen()) return false;
    const QString point = QStringLiteral("%1-%2").arg(output ? QStringLiteral("DO") : QStringLiteral("DI")).arg(n);
    // Flushed line by line: what was recorded survives a crash of the tool.
    if (m_file.write(FleetCsv::line({FleetCsv::isoTime(ms), name, ip, QString::number(address), point,
                                     QString::number(on ? 1 : 0)})) < 0 || !m_file.flush()) {
        close();
        return false;
    }
    return true;
}
