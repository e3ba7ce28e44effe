/*
 * Paints a table cell as a background panel with lamps on top. The point count, reading state,
 * bits and alarm mask come from the model's roles, and the column decides between input and output
 * lamps.
 */
#include "ui/fleet_points_delegate.h"

#include <QApplication>
#include <QPainter>

#include "fleet/fleet_points_geometry.h"
#include "fleet/fleet_table_model.h"
#include "ui/fleet_lamps.h"

void TFleetPointsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cell's background and selection only: the points are lamps, no text.
    QStyleOptionViewItem bg = option;
    // Fills the copy from the model, text included, so the text has to be cleared after this call.
    initStyleOption(&bg, index);
    bg.text.clear();
    bg.features &= ~QStyleOptionViewItem::HasDisplay;
    // Comes after initStyleOption so that the alarm colour replaces a background from the model.
    if (const QColor alarm = fleetAlarmColor(index); alarm.isValid()) bg.backgroundBrush = alarm;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &bg, painter, widget);
    const int points = index.data(TFleetTableModel::PointsRole).toInt();
    // Without points the cell keeps just its background.
    if (points <= 0) return;
    drawFleetLamps(painter, {option.rect, points}, index.data(TFleetTableModel::PointStateRole).toInt(),
                   index.data(TFleetTableModel::BitsRole).toInt(), index.column() == TFleetTableModel::ColOutputs,
                   index.data(TFleetTableModel::AlarmInputsRole).toInt());
}

QSize TFleetPointsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    // Reserves room for at least 4 points, so a row with 0 or 2 points does not shrink the column
    // below that.
    const int points = std::max(4, index.data(TFleetTableModel::PointsRole).toInt());
    return {TFleetPointsGeometry::preferredWidth(points, base.height() + 4), base.height()};
}
