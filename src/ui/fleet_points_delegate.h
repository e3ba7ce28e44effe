#pragma once
#include <QStyledItemDelegate>

// Draws the DI and DO columns of the fleet table as lamps: lit green for a
// set input, filled blue for an output that is on, hollow for off; a stale
// reading keeps its lamps greyed, and points without a reading (not read,
// refused, unanswered) are dotted outlines with a bar, never an "off" lamp.
class TFleetPointsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
