#include "ui/fleet_row_delegate.h"

#include "fleet/fleet_table_model.h"

void TFleetRowDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(TFleetTableModel::StaleRole).toBool())
        option->palette.setColor(QPalette::Text, option->palette.color(QPalette::Disabled, QPalette::Text));
}
