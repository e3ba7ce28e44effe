/*
 * Declares the table model through which Qt views show a TFleetAlarms list, with two extra roles
 * for an entry's state and id.
 */
#pragma once
#include <QAbstractTableModel>

class TFleetAlarms;

// The alarm list as a table: time, controller, reason; newest first.
class TFleetAlarmModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColController, ColReason, ColumnCount };
    // data() answers both roles whatever the column is.
    enum Role { AcknowledgedRole = Qt::UserRole + 1, IdRole };

    explicit TFleetAlarmModel(TFleetAlarms &alarms, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void retranslate();

private:
    // Held by reference: the alarm list has to outlive the model.
    TFleetAlarms &m_alarms;
};
