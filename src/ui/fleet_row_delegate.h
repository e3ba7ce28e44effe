#pragma once
#include <QStyledItemDelegate>

// The fleet table's text cells: a value the controller has not confirmed
// since it was read is drawn greyed; a row with an alarm is coloured.
class TFleetRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// The alarm list: an acknowledged entry stays, greyed.
class TFleetAlarmDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};
