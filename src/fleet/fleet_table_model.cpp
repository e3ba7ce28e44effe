/*
 * Presents the fleet as table rows without keeping a copy of the readings: each cell is built on
 * request from the poller's status and target. Changes to a controller only put its row number in
 * a set, which a repeating timer turns into one signal for the view. Insertions and removals are
 * passed on at once, between the fleet's before and after signals, as Qt's models require. The
 * filter model at the end reads the same cells through their roles to choose rows, and sorts by
 * the sort role.
 */
#include "fleet/fleet_table_model.h"

#include <QDateTime>

#include "base/ipv4_text.h"
#include "base/resource_strings.h"
#include "control/analog_scale.h"
#include "fleet/fleet.h"
#include "fleet/fleet_alarms.h"
#include "base/plain_tool_tip.h"

TFleetTableModel::TFleetTableModel(TFleet &fleet, QObject *parent) : QAbstractTableModel(parent), m_fleet(fleet) {
    // Rows come and go one by one: selection, sort and the other rows stay.
    connect(&fleet, &TFleet::aboutToInsert, this, [this](int first, int last) {
        // Rows behind the insertion shift, so the numbers gathered so far might name other
        // controllers.
        m_dirty.clear();
        beginInsertRows({}, first, last);
    });
    connect(&fleet, &TFleet::inserted, this, &TFleetTableModel::endInsertRows);
    connect(&fleet, &TFleet::aboutToRemove, this, [this](int i) {
        m_dirty.clear();
        beginRemoveRows({}, i, i);
    });
    connect(&fleet, &TFleet::removed, this, &TFleetTableModel::endRemoveRows);
    connect(&fleet, &TFleet::controllerChanged, this, [this](int i) {
        // A controller that changes several times between two ticks is still one entry; a negative
        // index names no row.
        if (i >= 0) m_dirty.insert(i);
    });
    m_refresh.setInterval(RefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &TFleetTableModel::flush);
    m_refresh.start();
}

void TFleetTableModel::setAlarms(const TFleetAlarms *alarms) {
    // Drops every connection from the old list to this model, so that it no longer triggers
    // repaints. The list is not owned here: it must be replaced or set to null before it is
    // destroyed.
    if (m_alarms) disconnect(m_alarms, nullptr, this, nullptr);
    m_alarms = alarms;
    if (alarms)
        connect(alarms, &TFleetAlarms::changed, this, [this] {
            // Alarm marks can change on any row, so the whole table is announced. This also lets a
            // filter on alarms look at its rows again.
            if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
        });
}

qint64 TFleetTableModel::now() const { return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch(); }

// Runs on each timer tick. The changed rows go out as one span from the lowest to the highest:
// rows 2 and 7 give a single signal for 2 to 7, unchanged ones between them included.
void TFleetTableModel::flush() {
    const int rows = rowCount();
    if (rows == 0) return;
    if (!m_dirty.isEmpty()) {
        int lo = rows, hi = -1;
        // Numbers past the end are skipped; if none is left, hi stays -1 and no span is announced.
        for (int i : std::as_const(m_dirty))
            if (i < rows) lo = std::min(lo, i), hi = std::max(hi, i);
        m_dirty.clear();
        if (hi >= 0) Q_EMIT dataChanged(index(lo, 0), index(hi, ColumnCount - 1));
    }
    // Ages grow without any answer.
    Q_EMIT dataChanged(index(0, ColAge), index(rows - 1, ColAge), {Qt::DisplayRole, SortRole});
}

// A flat table: a valid parent is a cell, and cells have no children.
int TFleetTableModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_fleet.count(); }

int TFleetTableModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TFleetTableModel::stateText(int state) {
    switch (state) {
    case TFleetStatus::Online: return resStr(QStringLiteral("resFleetOnline"));
    case TFleetStatus::Offline: return resStr(QStringLiteral("resFleetOffline"));
    default: return resStr(QStringLiteral("resFleetConnecting"));
    }
}

QString TFleetTableModel::kindText(int kind) {
    switch (kind) {
    case 11: return QStringLiteral("TR8-LW");
    case 12: return QStringLiteral("TR8-LC");
    case 13: return QStringLiteral("TR4-LW");
    case 14: return QStringLiteral("TR4-LC");
    default: return {};
    }
}

// Joins the three analog blocks into one line. A block without a value adds nothing unless it was
// refused, so the text may be empty.
QString TFleetTableModel::analogText(const TFleetStatus &s, qint64 nowMs, bool withAge) {
    QStringList parts;
    qint64 staleAt = 0;
    const auto add = [&](const TPointState &block, const QString &name, const TAnalogScale &scale, const QString &unit,
                         bool second) {
        // Checked before the value, so a refusal is shown in place of any numbers.
        if (block.state == TReadState::Refused) {
            parts << name + QStringLiteral(": ") + readingText(block, nowMs);
            return;
        }
        if (!block.hasValue()) return;
        // One age stands for all the stale blocks, taken from the latest of their answers: answers
        // at 1000 and 4000 ms, seen at 9000, read 5.0 s.
        if (block.state == TReadState::Stale) staleAt = std::max(staleAt, block.answeredAtMs);
        const TFleetStatus::TPair raw = TFleetStatus::pair(block);
        parts << QStringLiteral("%1 %2 %3").arg(name + u'1', scale.textOfRaw(raw.first), unit);
        if (second) parts << QStringLiteral("%1 %2 %3").arg(name + u'2', scale.textOfRaw(raw.second), unit);
    };
    // The second temperature channel has no sensor on these controllers.
    add(s.temperatures, QStringLiteral("T"), TAnalogScale::temperature(), QStringLiteral("℃"), false);
    add(s.voltages, QStringLiteral("V"), TAnalogScale::voltage(), QStringLiteral("V"), true);
    add(s.currents, QStringLiteral("I"), TAnalogScale::current(), QStringLiteral("mA"), true);
    if (staleAt > 0 && withAge) parts << QStringLiteral("(%1)").arg(readingText(TReadState::Stale, staleAt, 0, nowMs));
    return parts.join(QStringLiteral("  "));
}

// Reads the first data byte from its lowest bit up: 0x0D with 4 points gives "1 0 1 1". With 0
// points the text is empty.
QString TFleetTableModel::bitsText(const TPointState &bits, int points) {
    if (!bits.hasValue() || bits.value.isEmpty()) return {};
    QStringList out;
    for (int n = 1; n <= points; ++n) out << QString::number((quint8(bits.value[0]) >> (n - 1)) & 1);
    return out.join(u' ');
}

QString TFleetTableModel::readingText(TReadState state, qint64 atMs, quint8 exception, qint64 nowMs) {
    switch (state) {
    case TReadState::NotRead: return resStr(QStringLiteral("resFleetNotRead"));
    case TReadState::Unanswered: return resStr(QStringLiteral("resFleetUnanswered"));
    case TReadState::Refused:
        // The number is formatted and put in upper case on its own, so that the translated text
        // keeps its case: exception 10 becomes "0A".
        return resStr(QStringLiteral("resFleetRefused")).arg(QStringLiteral("%1").arg(exception, 2, 16, QLatin1Char('0')).toUpper());
    case TReadState::Stale: return resStr(QStringLiteral("resFleetStale")).arg(ageText(atMs, nowMs));
    case TReadState::Fresh: break;
    }
    return resStr(QStringLiteral("resFleetFresh")).arg(ageText(atMs, nowMs));
}

// A time of 0 means never answered and gives no text. An answer later than nowMs, as after the
// clock was set back, counts as 0.0 s; 7500 ms gives "7.5 s".
QString TFleetTableModel::ageText(qint64 lastAnswerMs, qint64 nowMs) {
    if (lastAnswerMs <= 0) return {};
    return QString::number(std::max<qint64>(0, nowMs - lastAnswerMs) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

// The order of the checks matters: roles that describe the whole row come first and work in any
// column, then the lamp columns, then the sort keys and plain texts.
QVariant TFleetTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_fleet.count()) return {};
    const TFleetPoller &p = m_fleet.poller(index.row());
    const TFleetStatus &s = p.status();
    const TFleetTarget &t = p.target();
    const int col = index.column();
    if (role == StateRole) return int(s.state);
    if (role == AlarmRole) {
        if (!m_alarms) return int(NoAlarm);
        const QString key = t.key();
        // An unacknowledged alarm outranks an acknowledged one when the controller has both.
        return int(m_alarms->unacknowledged(key) ? AlarmRaised : m_alarms->listed(key) ? AlarmAcknowledged : NoAlarm);
    }
    if (role == AlarmInputsRole && col == ColInputs) {
        int bits = 0;
        // All 8 bits are filled whatever the number of points: alarm inputs 1 and 3 give 1 + 4 =
        // 5.
        for (int n = 1; n <= 8; ++n)
            if (m_fleet.isAlarmInput(index.row(), n)) bits |= 1 << (n - 1);
        return bits;
    }
    // The lamp columns answer every remaining role here, so the code below never sees them.
    if (col == ColInputs || col == ColOutputs) {
        const TPointState &bits = col == ColInputs ? s.inputs : s.outputs;
        switch (role) {
        case PointsRole: return s.points;
        // -1 keeps "no value" apart from 0, which means that all points are off.
        case BitsRole: return bits.hasValue() ? int(s.bits(bits)) : -1;
        case PointStateRole: return int(bits.state);
        case Qt::ToolTipRole: return readingText(bits, now());
        case SortRole: return bits.hasValue() ? int(s.bits(bits)) : -1;
        default: return {};  // lamps only: the delegate draws them
        }
    }
    const bool stale = s.temperatures.state == TReadState::Stale || s.voltages.state == TReadState::Stale ||
                       s.currents.state == TReadState::Stale;
    // One stale block is enough to mark the whole analog cell.
    if (role == StaleRole) return col == ColAnalog && stale;
    if (role == SortRole) {
        switch (col) {
        // The address takes the bits above the low 16 and the port fills those, so controllers at
        // one address sort by port. An address that does not parse counts as 0.
        case ColIp: return QVariant::fromValue(quint64(parseIpv4(t.ip).value_or(0)) << 16 | t.port);
        case ColPort: return t.port;
        case ColAddress: return t.address;
        case ColState: return int(s.state);
        // A controller that never answered sorts as the oldest of all.
        case ColAge: return s.lastAnswerMs > 0 ? now() - s.lastAnswerMs : std::numeric_limits<qint64>::max();
        case ColTimeouts: return s.timeouts;
        case ColErrors: return s.errors;
        // The other columns sort by the text they show.
        default: return data(index, Qt::DisplayRole);
        }
    }
    if (role == Qt::ToolTipRole && col == ColState) return plainToolTip(s.lastError);
    if (role != Qt::DisplayRole) return {};
    switch (col) {
    case ColName: return s.name;
    case ColGroup: return m_fleet.group(index.row());
    case ColIp: return t.ip;
    case ColPort: return t.port;
    case ColAddress: return t.address;
    case ColKind: return kindText(s.kind);
    case ColSoftware: return s.softwareVersion;
    case ColHardware: return s.hardwareVersion;
    case ColState: return stateText(s.state);
    case ColAge: return ageText(s.lastAnswerMs, now());
    case ColAnalog: return analogText(s, now());
    case ColTimeouts: return s.timeouts;
    case ColErrors: return s.errors;
    default: return {};
    }
}

QVariant TFleetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow the Column enum, since the section number is the index here.
    static const char *const names[ColumnCount] = {
        "resCptFleetName", "resCptFleetGroup", "resCptFleetIp", "resCptFleetPort", "resCptFleetAddress", "resCptFleetKind",
        "resCptFleetSoftware", "resCptFleetHardware", "resCptFleetState", "resCptFleetAge", "resCptFleetInputs",
        "resCptFleetOutputs", "resCptFleetAnalog", "resCptFleetTimeouts", "resCptFleetErrors"};
    return section >= 0 && section < ColumnCount ? resStr(QString::fromLatin1(names[section])) : QVariant();
}

void TFleetTableModel::retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    // Cells hold translated texts too, such as the state and the ages of readings.
    if (rowCount() > 0) Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

TFleetFilterModel::TFleetFilterModel(QObject *parent) : QSortFilterProxyModel(parent) {
    // Sorting by the displayed text would put "10" before "9" in the age column.
    setSortRole(TFleetTableModel::SortRole);
    // Rows are sorted and filtered again as the source announces changes, not only when a filter
    // is set.
    setDynamicSortFilter(true);
}

void TFleetFilterModel::setText(const QString &text) {
    m_text = text.trimmed();
    invalidateFilter();
}

void TFleetFilterModel::setState(int state) {
    m_state = state;
    invalidateFilter();
}

void TFleetFilterModel::setGroup(const QString &group) {
    m_group = group;
    invalidateFilter();
}

void TFleetFilterModel::setAlarmsOnly(bool only) {
    m_alarmsOnly = only;
    invalidateFilter();
}

// Walks the rows as sorted and filtered, and maps each back to its number in the source model.
QList<int> TFleetFilterModel::shownRows() const {
    QList<int> out;
    for (int r = 0; r < rowCount(); ++r) out << mapToSource(index(r, 0)).row();
    return out;
}

// A row must pass every filter that is set; the text need only occur in one of its columns.
bool TFleetFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const {
    const QAbstractItemModel *m = sourceModel();
    if (m_state != AllStates &&
        m->index(sourceRow, TFleetTableModel::ColState, sourceParent).data(TFleetTableModel::StateRole).toInt() != m_state)
        return false;
    if (!m_group.isEmpty() &&
        m->index(sourceRow, TFleetTableModel::ColGroup, sourceParent).data().toString().compare(m_group, Qt::CaseInsensitive) != 0)
        return false;
    // Column 0 serves because the alarm role ignores the column. Acknowledged alarms pass as well.
    if (m_alarmsOnly &&
        m->index(sourceRow, 0, sourceParent).data(TFleetTableModel::AlarmRole).toInt() == TFleetTableModel::NoAlarm)
        return false;
    if (m_text.isEmpty()) return true;
    // A part of the text is enough: "1" also finds Modbus address 10. The port is not searched.
    for (int col : {TFleetTableModel::ColName, TFleetTableModel::ColGroup, TFleetTableModel::ColIp, TFleetTableModel::ColAddress})
        if (m->index(sourceRow, col, sourceParent).data().toString().contains(m_text, Qt::CaseInsensitive)) return true;
    return false;
}
