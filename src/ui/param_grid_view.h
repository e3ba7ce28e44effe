#pragma once
#include <QStyledItemDelegate>
#include <QTreeView>

class TParamGridItemModel;
class TParamGridModel;
class TParamGridRow;

// Editors of the grid's cells: a drop-down that also takes typed text where
// the cell offers choices (parity), a line edit elsewhere, with its echo
// masked while a secret row is not revealed. What an editor commits goes to
// the grid model as the operator's edit.
class TParamGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

// The parameter grid (cxVerticalGridParams): categories with their rows, each
// row a caption and its value cells. "高级" starts collapsed; a category's
// expanded flag lives in the grid model. Password rows show dots until
// "显示密码" is chosen from the row's context menu.
class TParamGridView : public QTreeView {
    Q_OBJECT
public:
    explicit TParamGridView(TParamGridModel *grid, QWidget *parent = nullptr);

    TParamGridItemModel *itemModel() const { return m_items; }

    static QString revealText();

    // Shows or masks a secret row's values (what the context menu does).
    void setRevealed(const TParamGridRow *row, bool revealed);
    bool isRevealed(const TParamGridRow *row) const;

    // The boundary between the names and the values, which the operator drags
    // to widen the names (the header is hidden); a cut name shows whole as the
    // cell's tool tip.
    int nameBoundary() const { return columnViewportPosition(1); }
    static constexpr int MinColumnWidth = 60;

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void applyLayout();
    bool nearNameBoundary(double x) const { return qAbs(x - nameBoundary()) <= 4; }

    TParamGridItemModel *m_items;
    bool m_applying = false;
    bool m_draggingBoundary = false;
    int m_dragOffset = 0;
};
