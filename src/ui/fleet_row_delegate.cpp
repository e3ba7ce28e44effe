/*
 * Recolours table and alarm list cells by changing their style options, leaving the painting to
 * the base class.
 */
#include "ui/fleet_row_delegate.h"

#include "fleet/fleet_alarm_model.h"
#include "fleet/fleet_table_model.h"
#include "ui/fleet_lamps.h"

void TFleetRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    // The base class goes first because it fills the option from the model and could overwrite
    // colours set earlier.
    QStyledItemDelegate::initStyleOption(option, index);
    if (const QColor alarm = fleetAlarmColor(index); alarm.isValid()) option->backgroundBrush = alarm;
    // Only the text takes the disabled shade; the cell itself stays enabled and can be selected.
    if (index.data(TFleetTableModel::StaleRole).toBool())
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
}

void TFleetAlarmDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TFleetAlarmModel::AcknowledgedRole).toBool())
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
    else
        option->palette.setColor(QPalette::Text, QColor(170, 0, 0));
}
