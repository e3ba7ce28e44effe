/*
 * Shows the alarm list in Qt's views as a read-only table. The rows are not copied: rowCount() and
 * data() read the TFleetAlarms object given to the constructor, and its changed() signal resets
 * the model so that views fetch them again. Row 0 is the newest entry because raise() prepends.
 */
#include "fleet/fleet_alarm_model.h"

#include <QDateTime>

#include "base/resource_strings.h"
#include "fleet/fleet_alarms.h"

TFleetAlarmModel::TFleetAlarmModel(TFleetAlarms &alarms, QObject *parent) : QAbstractTableModel(parent), m_alarms(alarms) {
    // A list of a few entries that changes now and then: drawn anew each time.
    connect(&alarms, &TFleetAlarms::changed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int TFleetAlarmModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_alarms.count(); }

int TFleetAlarmModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFleetAlarmModel::data(const QModelIndex &index, int role) const {
    // An index kept from before the acknowledged entries were cleared can lie past the end, so the
    // row is checked before at().
    if (!index.isValid() || index.row() >= m_alarms.count()) return {};
    const TFleetAlarms::TAlarm &a = m_alarms.alarms().at(index.row());
    if (role == AcknowledgedRole) return a.acknowledged;
    // The id, not the row, is what acknowledge() takes: rows shift whenever an alarm is raised.
    if (role == IdRole) return a.id;
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
    case ColTime: return QDateTime::fromMSecsSinceEpoch(a.atMs).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case ColController: return a.controller;
    case ColReason: return a.reason;
    default: return {};
    }
}

QVariant TFleetAlarmModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char *const names[ColumnCount] = {"resCptFleetAlarmTime", "resCptFleetAlarmController",
                                                   "resCptFleetAlarmReason"};
    return section >= 0 && section < ColumnCount ? resStr(QString::fromLatin1(names[section])) : QVariant();
}

// headerData() looks its texts up on each call, so asking the views to fetch them again is enough.
// The reasons in the rows keep the language they were raised in.
void TFleetAlarmModel::retranslate() { Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); }
