#include "ui/fleet_points_delegate.h"

#include <QPainter>

#include "fleet/fleet_points_geometry.h"
#include "fleet/fleet_status.h"
#include "fleet/fleet_table_model.h"

void TFleetPointsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem bg = option;
    initStyleOption(&bg, index);
    bg.text.clear();
    QStyledItemDelegate::paint(painter, bg, QModelIndex());
    const int points = index.data(TFleetTableModel::PointsRole).toInt();
    const int bits = index.data(TFleetTableModel::BitsRole).toInt();
    if (points <= 0 || bits < 0) return;
    const bool online = index.data(TFleetTableModel::StateRole).toInt() == TFleetStatus::Online;
    const bool output = index.column() == TFleetTableModel::ColOutputs;
    const QColor on = !online ? QColor(160, 160, 164) : output ? QColor(30, 110, 220) : QColor(40, 180, 60);
    const TFleetPointsGeometry g{option.rect, points};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int n = 1; n <= points; ++n) {
        const QRectF r = QRectF(g.pointRect(n)).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool set = (bits >> (n - 1)) & 1;
        painter->setPen(QPen(on.darker(130), 1));
        painter->setBrush(set ? on : QColor(Qt::transparent));
        if (output) painter->drawRoundedRect(r, 2, 2);
        else painter->drawEllipse(r);
    }
    painter->restore();
}

QSize TFleetPointsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const QSize base = QStyledItemDelegate::sizeHint(option, index);
    const int points = std::max(4, index.data(TFleetTableModel::PointsRole).toInt());
    return {TFleetPointsGeometry::preferredWidth(points, base.height() + 4), base.height()};
}
