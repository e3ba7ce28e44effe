#pragma once
#include <QAbstractTableModel>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QTimer>
#include <functional>

#include "registers/point_states.h"

class TFleet;
class TFleetAlarms;
struct TFleetStatus;

// The fleet as a table: one row per controller. Changes are gathered and
// shown a few times a second, so a hundred controllers answering do not
// repaint the view a thousand times a second.
class TFleetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        ColName, ColGroup, ColIp, ColPort, ColAddress, ColKind, ColSoftware, ColHardware, ColState, ColAge,
        ColInputs, ColOutputs, ColAnalog, ColTimeouts, ColErrors, ColumnCount
    };
    enum Role {
        SortRole = Qt::UserRole + 1,
        PointsRole,  // DI/DO columns: number of points (0: not known yet)
        BitsRole,    // DI/DO columns: the bits, -1 when no value was read
        StateRole,   // TFleetStatus::TState
        PointStateRole,  // DI/DO columns: TReadState of the block
        StaleRole,       // the cell shows values the controller has not confirmed since
        AlarmRole,       // TAlarmMark of the row
        AlarmInputsRole, // DI column: bit n-1 set when DI-n is an alarm input
    };
    enum TAlarmMark { NoAlarm, AlarmRaised, AlarmAcknowledged };
    static constexpr int RefreshMs = 250;

    explicit TFleetTableModel(TFleet &fleet, QObject *parent = nullptr);

    // The alarm list that colours the rows; none: no row has an alarm.
    void setAlarms(const TFleetAlarms *alarms);

    // Milliseconds since the epoch; the system clock unless a test sets one.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static QString stateText(int state);
    static QString kindText(int kind);
    // "T1 23.45 ℃  V1 5.000 V ..." of what was read; a stale value says its age.
    static QString analogText(const TFleetStatus &s, qint64 nowMs, bool withAge = true);
    // "1 0 1 1" for points 1..n (the snapshot's form); empty without a value.
    static QString bitsText(const TPointState &bits, int points);
    // How a block's state reads: "not read", "refused (exception 02)", "stale, 7.5 s old".
    static QString readingText(const TPointState &r, qint64 nowMs) {
        return readingText(r.state, r.answeredAtMs, r.exception, nowMs);
    }
    static QString readingText(TReadState state, qint64 atMs, quint8 exception, qint64 nowMs);
    // Seconds since the last answer, one decimal; empty when never answered.
    static QString ageText(qint64 lastAnswerMs, qint64 nowMs);

    // Header texts follow the language.
    void retranslate();

private:
    void flush();
    qint64 now() const;

    TFleet &m_fleet;
    const TFleetAlarms *m_alarms = nullptr;
    QSet<int> m_dirty;
    QTimer m_refresh;
    std::function<qint64()> m_clock;
};

// Sorting by any column and filtering by a text (name or address) and a state.
class TFleetFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    enum TStateFilter { AllStates = -1 };
    explicit TFleetFilterModel(QObject *parent = nullptr);

    void setText(const QString &text);
    // A TFleetStatus::TState, or AllStates.
    void setState(int state);
    // One group's rows; the empty text: all.
    void setGroup(const QString &group);
    // Only rows with an entry in the alarm list.
    void setAlarmsOnly(bool only);
    // The fleet's rows in the order shown (the snapshot follows the view).
    QList<int> shownRows() const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QString m_text;
    QString m_group;
    int m_state = AllStates;
    bool m_alarmsOnly = false;
};
