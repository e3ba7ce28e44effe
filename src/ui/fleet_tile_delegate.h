#pragma once
#include <QStyledItemDelegate>

// A controller as a card of the tiles view: name, state colour, DI and DO
// lamps, analog values; from the same rows as the table.
class TFleetTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
