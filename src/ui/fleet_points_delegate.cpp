#include "ui/fleet_points_delegate.h"

#include <QApplication>
#include <QPainter>

#include "fleet/fleet_points_geometry.h"
#include "fleet/fleet_reading.h"
#include "fleet/fleet_table_model.h"

void TFleetPointsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    // The cell's background and selection only: the points are lamps, no text.
    QStyleOptionViewItem bg = option;
    initStyleOption(&bg, index);
    bg.text.clear();
    bg.features &= ~QStyleOptionViewItem::HasDisplay;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &bg, painter, widget);

    const int points = index.data(TFleetTableModel::PointsRole).toInt();
    if (points <= 0) return;
    const int bits = index.data(TFleetTableModel::BitsRole).toInt();
    const auto state = TFleetPointState(index.data(TFleetTableModel::PointStateRole).toInt());
    const bool output = index.column() == TFleetTableModel::ColOutputs;
    const bool fresh = state == TFleetPointState::Fresh && bits >= 0;
    const bool stale = state == TFleetPointState::Stale && bits >= 0;
    const QColor grey(150, 150, 154);
    const QColor lit = fresh ? (output ? QColor(30, 110, 220) : QColor(40, 180, 60)) : grey;
    const TFleetPointsGeometry g{option.rect, points};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int n = 1; n <= points; ++n) {
        const QRectF r = QRectF(g.pointRect(n)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fresh || stale) {
            // A stale lamp keeps its last state, greyed.
            const bool set = (bits >> (n - 1)) & 1;
            painter->setPen(QPen(lit.darker(130), 1));
            painter->setBrush(set ? (stale ? grey.lighter(115) : lit) : QColor(Qt::transparent));
        } else {
            // Not read, refused or unanswered: no state to show, not an "off".
            painter->setPen(QPen(grey, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
        }
        if (output) painter->drawRoundedRect(r, 2, 2);
        else painter->drawEllipse(r);
        if (!fresh && !stale) painter->drawLine(r.center() - QPointF(r.width() / 4, 0), r.center() + QPointF(r.width() / 4, 0));
    }
    painter->restore();
}

QSize TFleetPointsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const int points = std::max(4, index.data(TFleetTableModel::PointsRole).toInt());
    return {TFleetPointsGeometry::preferredWidth(points, base.height() + 4), base.height()};
}
