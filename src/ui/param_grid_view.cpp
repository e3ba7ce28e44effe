/*
 * Shows the parameter grid as a tree, edits its cells in place and lets the operator drag the
 * caption column wider. The item model supplies text and roles; the delegate picks an editor from
 * those roles and hands the result back through setData. Expanded state runs both ways: model
 * signals open or close lines here, and the operator's clicks are written back to the category,
 * with m_applying cutting the loop while applyLayout works. Mouse events pass through
 * viewportEvent first, because the hidden header offers no handle for resizing.
 */
#include "ui/param_grid_view.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include "base/resource_strings.h"
#include "registers/param_grid.h"
#include "ui/param_grid_item_model.h"
#include "ui/wheel_to_area.h"

// ---- TParamGridDelegate ----

QWidget *TParamGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &index) const {
    const QStringList choices = index.data(TParamGridItemModel::ChoicesRole).toStringList();
    if (!choices.isEmpty()) {
        auto *combo = new QComboBox(parent);
        combo->setObjectName(QStringLiteral("cxGridCellCombo"));
        combo->setEditable(true);
        // Text typed outside the list is not added to it on Enter, yet currentText() still returns
        // it, so setModelData commits it all the same.
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(choices);
        passWheelToArea(combo);
        // Picking an entry is a commit, as Enter is after typing one.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // The signals are non-const and createEditor is const, hence the casts. Commit comes
            // first: the view answers it by calling setModelData, which needs the combo still
            // open. Filling the combo in setEditorData does not land here, since activated fires
            // for the user's choice only.
            Q_EMIT const_cast<TParamGridDelegate *>(this)->commitData(combo);
            Q_EMIT const_cast<TParamGridDelegate *>(this)->closeEditor(combo);
        });
        return combo;
    }
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("cxGridCellEdit"));
    edit->setFrame(false);
    // Both roles are read once, when the editor is created; dots need a secret cell that is not
    // revealed.
    const bool masked = index.data(TParamGridItemModel::SecretRole).toBool() &&
                        !index.data(TParamGridItemModel::RevealedRole).toBool();
    if (masked) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

// Loads EditRole rather than the displayed text, which may be a mask: whatever is put in here goes
// back through setModelData, even when the operator changed nothing. The combo is editable, so a
// value missing from its choices shows too.
void TParamGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const {
    const QString text = index.data(Qt::EditRole).toString();
    if (auto *combo = qobject_cast<QComboBox *>(editor)) combo->setCurrentText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(editor)) edit->setText(text);
}

void TParamGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const {
    if (auto *combo = qobject_cast<QComboBox *>(editor)) model->setData(index, combo->currentText());
    else if (auto *edit = qobject_cast<QLineEdit *>(editor)) model->setData(index, edit->text());
}

// ---- TParamGridView ----

TParamGridView::TParamGridView(TParamGridModel *grid, QWidget *parent)
    : QTreeView(parent), m_items(new TParamGridItemModel(grid, this)) {
    setObjectName(QStringLiteral("cxVerticalGridParams"));
    setModel(m_items);
    // The view does not take ownership of a delegate, so the parent is what deletes it.
    setItemDelegate(new TParamGridDelegate(this));
    setHeaderHidden(true);
    setAlternatingRowColors(true);
    // Lets the tree take one line's height for all instead of measuring each, which holds only
    // while no line is taller than the others.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Though hidden, the header still governs the widths: the caption keeps the width it is given
    // and the value column takes the rest.
    header()->setStretchLastSection(true);
    header()->setSectionResizeMode(TParamGridItemModel::CaptionColumn, QHeaderView::Interactive);
    setColumnWidth(TParamGridItemModel::CaptionColumn, 260);
    // Hovering shows where the names can be widened.
    viewport()->setMouseTracking(true);

    connect(m_items, &TParamGridItemModel::reloaded, this, &TParamGridView::applyLayout);
    connect(m_items, &TParamGridItemModel::categoryExpandedChanged, this,
            [this](const QModelIndex &index, bool expanded) {
                // A click that remember() stores in the category may come back as this signal; the
                // line is then already in that state and nothing more happens.
                if (isExpanded(index) != expanded) setExpanded(index, expanded);
            });
    // The operator opening or closing a category is remembered in the grid model.
    const auto remember = [this](const QModelIndex &index, bool expanded) {
        if (m_applying) return;
        // The summary line of a multi-editor row opens and closes too, but has no flag to store.
        if (index.data(TParamGridItemModel::CategoryRole).toBool())
            if (TParamGridCategory *cat = m_items->categoryAt(index)) cat->setExpanded(expanded);
    };
    connect(this, &QTreeView::expanded, this, [remember](const QModelIndex &i) { remember(i, true); });
    connect(this, &QTreeView::collapsed, this, [remember](const QModelIndex &i) { remember(i, false); });
    // The item model was built before reloaded was connected, so the lines it already holds get
    // their layout here.
    applyLayout();
}

void TParamGridView::applyLayout() {
    // expand() and setExpanded() emit the same signals as a click; without the flag this pass
    // would write its own changes back to the categories.
    m_applying = true;
    for (int c = 0; c < m_items->rowCount(); ++c) {
        const QModelIndex cat = m_items->index(c, 0);
        setFirstColumnSpanned(c, QModelIndex(), true);
        // The cells of a multi-editor row are always in sight.
        for (int r = 0; r < m_items->rowCount(cat); ++r) {
            // Lines with children at this level are the multi-editor rows. The tree remembers the
            // expansion even inside a closed category, so the cells show as soon as it opens.
            const QModelIndex row = m_items->index(r, 0, cat);
            if (m_items->rowCount(row) > 0) expand(row);
        }
        const TParamGridCategory *category = m_items->categoryAt(cat);
        setExpanded(cat, category && category->isExpanded());
    }
    m_applying = false;
}

QString TParamGridView::revealText() { return resStr(QStringLiteral("resRevealPassword")); }

void TParamGridView::setRevealed(const TParamGridRow *row, bool revealed) { m_items->setRevealed(row, revealed); }

bool TParamGridView::isRevealed(const TParamGridRow *row) const { return m_items->isRevealed(row); }

// Returning true keeps an event from the tree, so dragging the boundary neither selects a cell nor
// opens an editor; whatever is not part of a drag goes on to the base class.
bool TParamGridView::viewportEvent(QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m->button() == Qt::LeftButton && nearNameBoundary(m->position().x())) {
            m_draggingBoundary = true;
            // The boundary keeps its place under the pointer, it does not jump to it.
            m_dragOffset = int(m->position().x()) - nameBoundary();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        const auto *m = static_cast<QMouseEvent *>(event);
        if (m_draggingBoundary) {
            // With the boundary at 260 and no scrolling, a press at 263 stores offset 3, and
            // moving to 303 gives a width of 300. Scrolled sideways, left is negative and is taken
            // out again.
            const int left = columnViewportPosition(TParamGridItemModel::CaptionColumn);
            // A viewport 500 wide allows 440. At 100 wide the subtraction gives 40, and qMax lifts
            // it to 60 so that qBound's upper limit is not below its lower one.
            const int most = qMax(MinColumnWidth, viewport()->width() - MinColumnWidth);
            setColumnWidth(TParamGridItemModel::CaptionColumn,
                           qBound(MinColumnWidth, int(m->position().x()) - m_dragOffset - left, most));
            return true;
        }
        if (nearNameBoundary(m->position().x())) viewport()->setCursor(Qt::SplitHCursor);
        else viewport()->unsetCursor();
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_draggingBoundary) {
            m_draggingBoundary = false;
            return true;
        }
        break;
    default: break;
    }
    return QTreeView::viewportEvent(event);
}

void TParamGridView::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index = indexAt(event->pos());
    // Over empty space the index is invalid and its data converts to false, so the base class
    // handles that click too.
    if (!index.data(TParamGridItemModel::SecretRole).toBool()) {
        QTreeView::contextMenuEvent(event);
        return;
    }
    const TParamGridRow *row = m_items->rowAt(index);
    QMenu menu(this);
    QAction *reveal = menu.addAction(revealText());
    reveal->setObjectName(QStringLiteral("actionRevealSecret"));
    reveal->setCheckable(true);
    // Set before toggled is connected, so showing the present state does not count as a choice.
    reveal->setChecked(isRevealed(row));
    connect(reveal, &QAction::toggled, this, [this, row](bool on) { setRevealed(row, on); });
    menu.exec(event->globalPos());
}
