#pragma once
#include <QStyledItemDelegate>

// Draws the DI and DO columns of the fleet table as lamps (see drawFleetLamps).
class TFleetPointsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
