/*
 * Writes the fleet's state as CSV in two ways: a snapshot of the whole table, built in memory and
 * saved in one go, and an event log that grows by one line per change. Both build their lines with
 * FleetCsv::line(), which quotes each field, and take their times from isoTime(). The log has to
 * be opened before record() writes anything, and it closes itself when a write fails.
 */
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
    // Done before the quoting, so the apostrophe ends up inside the quotes: =A,1 becomes "'=A,1".
    if (!t.isEmpty() && QStringLiteral("=+-@").contains(t.front())) t.prepend(u'\'');
    if (!t.contains(u',') && !t.contains(u'"') && !t.contains(u'\n') && !t.contains(u'\r')) return t;
    // Quotes inside the text are doubled: a"b becomes "a""b".
    return u'"' + QString(t).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

namespace FleetCsv {

QString isoTime(qint64 msSinceEpoch) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msSinceEpoch);
    // Qt leaves the zone out of the ISO text of a local time; with a fixed offset from UTC the
    // text carries it, as in +01:00.
    return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QByteArray line(const QStringList &fields) {
    QStringList out;
    for (const QString &f : fields) out << field(f);
    return out.join(u',').toUtf8() + '\n';
}

// These names are written to the files, so they are fixed English words and not translated texts.
QString stateName(TReadState state) {
    switch (state) {
    case TReadState::Fresh: return QStringLiteral("fresh");
    case TReadState::Stale: return QStringLiteral("stale");
    case TReadState::Refused: return QStringLiteral("refused");
    case TReadState::Unanswered: return QStringLiteral("unanswered");
    case TReadState::NotRead: break;
    }
    return QStringLiteral("not_read");
}

QByteArray snapshot(const TFleet &fleet, qint64 nowMs, const QList<int> &rows) {
    QByteArray out = kBom + line({"time", "name", "ip", "port", "address", "kind", "software", "hardware", "state",
                                  "answer_age_ms", "di", "di_state", "do", "do_state", "analog", "analog_state",
                                  "timeouts", "errors", "reason", "group"});
    const QString when = isoTime(nowMs);
    QList<int> order = rows;
    if (order.isEmpty())
        for (int i = 0; i < fleet.count(); ++i) order << i;
    for (int i : std::as_const(order)) {
        // A row number outside the fleet is skipped; poller() would throw on it.
        if (i < 0 || i >= fleet.count()) continue;
        const TFleetPoller &p = fleet.poller(i);
        const TFleetStatus &s = p.status();
        const TFleetTarget &t = p.target();
        // Indexed by the status's state, so the order has to follow that enum.
        static const char *const states[] = {"connecting", "online", "offline"};
        // The analog blocks go stale together; the worst of them is the column's.
        TReadState analog = TReadState::NotRead;
        // Blocks that were not read are passed over, and a fresh one does not replace a state
        // already found: fresh, stale, fresh gives stale.
        for (const auto *b : {&s.temperatures, &s.voltages, &s.currents})
            if (b->state != TReadState::NotRead && (analog == TReadState::NotRead || b->state != TReadState::Fresh))
                analog = b->state;
        // The values stand in the order of the header line above, so a new column needs its place
        // in both. The answer age stays empty until a first answer has come.
        out += line({when, s.name, t.ip, QString::number(t.port), QString::number(t.address),
                     TFleetTableModel::kindText(s.kind), s.softwareVersion, s.hardwareVersion,
                     QString::fromLatin1(states[s.state]),
                     s.lastAnswerMs > 0 ? QString::number(nowMs - s.lastAnswerMs) : QString(),
                     TFleetTableModel::bitsText(s.inputs, s.points), stateName(s.inputs.state),
                     TFleetTableModel::bitsText(s.outputs, s.points), stateName(s.outputs.state),
                     TFleetTableModel::analogText(s, nowMs, false), stateName(analog), QString::number(s.timeouts),
                     QString::number(s.errors), s.lastError, fleet.group(i)});
    }
    return out;
}

// QSaveFile writes to a temporary file and puts it in place on commit(), so a failed save leaves
// an earlier file at that path as it was.
QString saveSnapshot(const TFleet &fleet, qint64 nowMs, const QString &path, const QList<int> &rows) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(snapshot(fleet, nowMs, rows)) < 0 || !file.commit())
        return file.errorString();
    return {};
}

}  // namespace FleetCsv

TFleetEventLog::~TFleetEventLog() { close(); }

QString TFleetEventLog::open(const QString &path) {
    close();
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append)) return m_file.errorString();
    // Only an empty file gets the mark and the header. Appending to an existing log must not put
    // them in the middle of it.
    if (m_file.size() == 0 && m_file.write(kBom + FleetCsv::line({"time", "name", "ip", "address", "point", "state", "event", "reason"})) < 0) {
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

bool TFleetEventLog::record(qint64 ms, const QString &name, const QString &ip, int address, TEvent event, int n,
                            bool on, const QString &reason) {
    if (!m_file.isOpen()) return false;
    // Indexed by TEvent: the order has to be that of the enum.
    static const char *const events[] = {"input", "output_elsewhere", "output_written", "online", "offline"};
    const bool link = event == WentOnline || event == WentOffline;
    // On-line and off-line rows leave point and state empty. For InputChanged with n = 3 and on =
    // true they are DI-3 and 1.
    const QString point = link ? QString()
                               : QStringLiteral("%1-%2").arg(event == InputChanged ? QStringLiteral("DI") : QStringLiteral("DO")).arg(n);
    const QString state = link ? QString() : QString::number(on ? 1 : 0);
    // Flushed line by line: what was recorded survives a crash of the tool.
    if (m_file.write(FleetCsv::line({FleetCsv::isoTime(ms), name, ip, QString::number(address), point, state,
                                     QString::fromLatin1(events[event]), reason})) < 0 ||
        !m_file.flush()) {
        // Once closed, the log makes later calls return false at the top until open() succeeds
        // again.
        close();
        return false;
    }
    return true;
}
