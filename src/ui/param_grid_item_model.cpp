/*
 * Presents a parameter grid as a tree for Qt views: categories, their rows, and one line per cell
 * under rows with several editors. reload() builds the tree from what the grid wants to show, and
 * the grid's signals then either refresh lines in place or, when the set of lines differs,
 * schedule a new build. Edits pass through setData to the grid row. data() also mixes in the read
 * state from an optional TPointStates and masks secret values that are not revealed.
 */
#include "ui/param_grid_item_model.h"

#include <QColor>

#include "registers/point_states.h"

#include <QFont>
#include <QTimer>

#include "control/grid_cell_rules.h"
#include "registers/param_grid.h"
#include "base/plain_tool_tip.h"

// One line of the tree. Model indexes carry a pointer to it, so a node must keep its address until
// the next reset. m_nodes owns the nodes; parent, children and m_top only point to them.
struct TParamGridItemModel::Node {
    enum Kind { Category, Row, Cell };
    Kind kind = Category;
    Node *parent = nullptr;
    int position = 0;  // among the parent's children
    TParamGridCategory *category = nullptr;
    TParamGridRow *row = nullptr;
    int editor = -1;   // the cell a line edits; -1 for category and summary lines
    std::vector<Node *> children;
};

namespace {

using Shape = std::vector<std::pair<TParamGridCategory *, QList<TParamGridRow *>>>;

// What the grid shows: the visible categories that have rows, each with the
// rows that exist for the product kind (bound and visible).
Shape wantedShape(const TParamGridModel *grid) {
    Shape shape;
    // Without a grid the shape is empty and the model simply has no lines.
    if (!grid) return shape;
    for (TParamGridCategory *cat : grid->categories()) {
        if (!cat->isVisible()) continue;
        QList<TParamGridRow *> rows;
        for (TParamGridRow *row : cat->rows())
            if (row->exists()) rows.append(row);
        if (!rows.isEmpty()) shape.emplace_back(cat, rows);
    }
    return shape;
}

}  // namespace

TParamGridItemModel::TParamGridItemModel(TParamGridModel *grid, QObject *parent)
    : QAbstractItemModel(parent), m_grid(grid) {
    if (grid) {
        connect(grid, &TParamGridModel::cellChanged, this,
                [this](TParamGridRow *row, int editor, const QString &) { onCellChanged(row, editor); });
        connect(grid, &TParamGridModel::rowChanged, this, &TParamGridItemModel::onRowChanged);
        connect(grid, &TParamGridModel::categoryChanged, this, &TParamGridItemModel::onCategoryChanged);
    }
    reload();
}

// Defined here because destroying the owned nodes needs the complete Node type, which this source
// file defines.
TParamGridItemModel::~TParamGridItemModel() = default;

TParamGridModel *TParamGridItemModel::grid() const { return m_grid; }

void TParamGridItemModel::reload() {
    // Cleared first, so that a timer still queued by scheduleReload finds nothing to do and the
    // tree is not reset twice.
    m_reloadPending = false;
    // Indexes held by views point to nodes that are about to be freed, so the clearing and
    // rebuilding must stay between the begin and end of the reset.
    beginResetModel();
    m_top.clear();
    m_nodes.clear();
    const auto make = [this](Node::Kind kind, Node *parent, int position) {
        m_nodes.push_back(std::make_unique<Node>());
        Node *n = m_nodes.back().get();
        n->kind = kind;
        n->parent = parent;
        n->position = position;
        if (parent) parent->children.push_back(n);
        return n;
    };
    for (const auto &[cat, rows] : wantedShape(m_grid)) {
        Node *c = make(Node::Category, nullptr, int(m_top.size()));
        c->category = cat;
        m_top.push_back(c);
        for (TParamGridRow *row : rows) {
            Node *r = make(Node::Row, c, int(c->children.size()));
            r->category = cat;
            r->row = row;
            if (row->editorCount() == 1) {
                r->editor = 0;
                continue;
            }
            for (int e = 0; e < row->editorCount(); ++e) {
                Node *cell = make(Node::Cell, r, e);
                cell->category = cat;
                cell->row = row;
                cell->editor = e;
            }
        }
    }
    // A revealed secret stays revealed only while its row is shown.
    QSet<const TParamGridRow *> shown;
    for (const auto &n : m_nodes)
        if (n->row) shown.insert(n->row);
    m_revealed.intersect(shown);
    endResetModel();
    // Sent after the reset has ended, so receivers can already ask for indexes of the new tree.
    Q_EMIT reloaded();
}

// When a product change shows or hides many rows, each of them may report it; the flag turns these
// reports into one rebuild from the event loop.
void TParamGridItemModel::scheduleReload() {
    if (m_reloadPending) return;
    m_reloadPending = true;
    QTimer::singleShot(0, this, [this] {
        if (m_reloadPending) reload();
    });
}

// Compares the tree as built with what the grid wants to show now, by object and by order. The
// change handlers use it to tell a changed caption from a line that appeared, vanished or moved.
bool TParamGridItemModel::shapeMatches() const {
    const Shape shape = wantedShape(m_grid);
    if (shape.size() != m_top.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const Node *c = m_top[i];
        if (c->category != shape[i].first || int(c->children.size()) != shape[i].second.size()) return false;
        for (size_t j = 0; j < c->children.size(); ++j)
            if (c->children[j]->row != shape[i].second[int(j)]) return false;
    }
    return true;
}

void TParamGridItemModel::onCellChanged(TParamGridRow *row, int editor) {
    const QModelIndex cell = cellIndex(row, editor);
    if (cell.isValid()) Q_EMIT dataChanged(cell, cell);
    // The summary line of a row with several editors repeats the cell's text, so it has to be
    // redrawn too. Where both lookups give the same index, one signal is enough.
    const QModelIndex summary = rowIndex(row, ValueColumn);
    if (summary.isValid() && summary != cell) Q_EMIT dataChanged(summary, summary);
}

void TParamGridItemModel::onRowChanged(TParamGridRow *row) {
    if (!shapeMatches()) {
        scheduleReload();
        return;
    }
    // Only captions changed: the lines stay.
    const QModelIndex line = rowIndex(row, CaptionColumn);
    if (!line.isValid()) return;
    Q_EMIT dataChanged(line, line);
    // The cells below a summary line have captions of their own, so they are refreshed along with
    // it.
    if (rowCount(line) > 0) Q_EMIT dataChanged(index(0, CaptionColumn, line), index(rowCount(line) - 1, CaptionColumn, line));
}

void TParamGridItemModel::onCategoryChanged(TParamGridCategory *category) {
    if (!shapeMatches()) {
        scheduleReload();
        return;
    }
    const QModelIndex line = categoryIndex(category);
    if (!line.isValid()) return;
    Q_EMIT dataChanged(line, line);
    // Sent on each category change that keeps the lines, even if the expansion stayed the same, so
    // a receiver must cope with repeats.
    Q_EMIT categoryExpandedChanged(line, category->isExpanded());
}

TParamGridItemModel::Node *TParamGridItemModel::nodeAt(const QModelIndex &index) const {
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

// The node's position is its row number under its parent, which spares a search among the
// siblings.
QModelIndex TParamGridItemModel::indexOf(const Node *node, int column) const {
    return node ? createIndex(node->position, column, const_cast<Node *>(node)) : QModelIndex();
}

QModelIndex TParamGridItemModel::categoryIndex(const TParamGridCategory *category) const {
    for (const Node *c : m_top)
        if (c->category == category) return indexOf(c, CaptionColumn);
    return {};
}

QModelIndex TParamGridItemModel::rowIndex(const TParamGridRow *row, int column) const {
    for (const Node *c : m_top)
        for (const Node *r : c->children)
            if (r->row == row) return indexOf(r, column);
    return {};
}

// Finds the line that edits a cell. For a single-editor row, editor 0 is the row line itself; for
// a row with several editors the row line has -1, so editor 2 is found among its children. A row
// that is not shown, or an editor it lacks, gives an invalid index.
QModelIndex TParamGridItemModel::cellIndex(const TParamGridRow *row, int editor, int column) const {
    for (const Node *c : m_top)
        for (const Node *r : c->children) {
            if (r->row != row) continue;
            if (r->editor == editor) return indexOf(r, column);
            for (const Node *cell : r->children)
                if (cell->editor == editor) return indexOf(cell, column);
            return {};
        }
    return {};
}

TParamGridCategory *TParamGridItemModel::categoryAt(const QModelIndex &index) const {
    const Node *n = nodeAt(index);
    return n ? n->category : nullptr;
}

TParamGridRow *TParamGridItemModel::rowAt(const QModelIndex &index) const {
    const Node *n = nodeAt(index);
    return n ? n->row : nullptr;
}

void TParamGridItemModel::setRevealed(const TParamGridRow *row, bool revealed) {
    // Rows that are not secret never enter the set, and a call that changes nothing sends no
    // signals.
    if (!row || !GridCellRules::isSecretRow(row->objectName()) || isRevealed(row) == revealed) return;
    if (revealed) m_revealed.insert(row);
    else m_revealed.remove(row);
    for (int e = 0; e < row->editorCount(); ++e) {
        const QModelIndex cell = cellIndex(row, e);
        if (cell.isValid()) Q_EMIT dataChanged(cell, cell);
    }
}

// Only the caption column has children. rowCount and parent follow the same rule, and the three
// must agree or views will walk a tree that contradicts itself.
QModelIndex TParamGridItemModel::index(int row, int column, const QModelIndex &parent) const {
    if (row < 0 || column < 0 || column >= ColumnCount) return {};
    if (!parent.isValid()) return row < int(m_top.size()) ? indexOf(m_top[size_t(row)], column) : QModelIndex();
    const Node *p = nodeAt(parent);
    if (!p || parent.column() != CaptionColumn || row >= int(p->children.size())) return {};
    return indexOf(p->children[size_t(row)], column);
}

QModelIndex TParamGridItemModel::parent(const QModelIndex &child) const {
    const Node *n = nodeAt(child);
    return n && n->parent ? indexOf(n->parent, CaptionColumn) : QModelIndex();
}

int TParamGridItemModel::rowCount(const QModelIndex &parent) const {
    if (!parent.isValid()) return int(m_top.size());
    if (parent.column() != CaptionColumn) return 0;
    const Node *n = nodeAt(parent);
    return n ? int(n->children.size()) : 0;
}

int TParamGridItemModel::columnCount(const QModelIndex &) const { return ColumnCount; }

// Masks the text of a secret row unless the row is revealed or the text is meant for an editor,
// which needs the real value.
QString TParamGridItemModel::valueText(const TParamGridRow *row, int editor, bool forEdit) const {
    const QString text = row->cellText(editor);
    if (forEdit || isRevealed(row) || !GridCellRules::isSecretRow(row->objectName())) return text;
    return GridCellRules::maskedText(text);
}

void TParamGridItemModel::setPointStates(const TPointStates *points) {
    // The old source is let go first, or its signals would still redraw lines here. Passing null
    // takes the read notes away.
    if (m_points) disconnect(m_points, nullptr, this, nullptr);
    m_points = points;
    if (!points) return;
    connect(points, &TPointStates::changed, this, &TParamGridItemModel::onPointChanged);
    connect(points, &TPointStates::allChanged, this, [this] {
        for (const Node *top : m_top) {
            const QModelIndex parent = indexOf(top, CaptionColumn);
            const int count = rowCount(parent);
            if (count > 0) Q_EMIT dataChanged(index(0, ValueColumn, parent), index(count - 1, ValueColumn, parent));
        }
    });
}

// An id without a row in the grid is ignored. Otherwise the row line and its cell lines are
// redrawn, because the note belongs to the whole row and shows on each of them.
void TParamGridItemModel::onPointChanged(const QString &id) {
    if (!m_grid) return;
    TParamGridRow *row = m_grid->row(id);
    if (!row) return;
    const QModelIndex line = rowIndex(row, ValueColumn);
    if (line.isValid()) Q_EMIT dataChanged(line, line);
    for (int e = 0; e < row->editorCount(); ++e) {
        const QModelIndex cell = cellIndex(row, e, ValueColumn);
        if (cell.isValid() && cell != line) Q_EMIT dataChanged(cell, cell);
    }
}

QString TParamGridItemModel::stateNote(const TParamGridRow *row) const {
    if (!m_points) return {};
    const TPointState &s = m_points->state(row->objectName());
    // A row not read yet is simply empty, as it always was.
    if (s.state == TReadState::Fresh || s.state == TReadState::NotRead) return {};
    // The note is made anew at each call with the current time, so it is not stored with the line.
    return readStateNote(s.state, s.exception, s.answeredAtMs, m_points->nowMs());
}

// Category lines are answered first, as they have no row to ask. For the other lines a read note
// takes precedence over the plain value, and roles it does not cover fall through to the switch
// below.
QVariant TParamGridItemModel::data(const QModelIndex &index, int role) const {
    const Node *n = nodeAt(index);
    if (!n) return {};
    const bool caption = index.column() == CaptionColumn;

    if (n->kind == Node::Category) {
        switch (role) {
        case Qt::DisplayRole: return caption ? n->category->caption() : QVariant();
        case Qt::FontRole: {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        case CategoryRole: return true;
        case EditorRole: return -1;
        default: return {};
        }
    }

    const TParamGridRow *row = n->row;
    const bool secret = GridCellRules::isSecretRow(row->objectName());
    // What the read said of the row, for its value: greyed when it is not
    // this read's; a row with no value says why where the value would stand.
    if (!caption && (role == Qt::ForegroundRole || role == Qt::FontRole || role == Qt::ToolTipRole ||
                     role == Qt::DisplayRole)) {
        const QString note = stateNote(row);
        const bool empty = n->editor < 0 ? row->cellText(0).isEmpty() : row->cellText(n->editor).isEmpty();
        // With a note, a cell holding "12" still shows "12", but in grey and with the note as its
        // tip. An empty cell shows the note itself, in italics.
        if (!note.isEmpty()) {
            if (role == Qt::ForegroundRole) return QColor(128, 128, 128);
            if (role == Qt::FontRole && empty) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            if (role == Qt::ToolTipRole) return note;
            if (role == Qt::DisplayRole && empty) return note;
        }
    }
    // The tip shows literally what the controller sent.
    if (role == Qt::ToolTipRole) return plainToolTip(data(index, Qt::DisplayRole).toString());
    switch (role) {
    case Qt::DisplayRole:
        if (n->editor < 0) {
            // The summary line of a multi-editor row.
            if (caption) return row->captions().join(QStringLiteral(" / "));
            QStringList values;
            for (int e = 0; e < row->editorCount(); ++e) values << valueText(row, e, false);
            return values.join(QStringLiteral(" / "));
        }
        return caption ? row->caption(n->editor) : valueText(row, n->editor, false);
    // The editor gets the unmasked text. With the mask in it, closing the editor unchanged would
    // look like a new value to setData and the mask would be written.
    case Qt::EditRole:
        return !caption && n->editor >= 0 ? QVariant(valueText(row, n->editor, true)) : QVariant();
    case RowNameRole: return row->objectName();
    case EditorRole: return n->editor;
    case SecretRole: return secret;
    case RevealedRole: return secret && isRevealed(row);
    case ChoicesRole: return n->editor >= 0 ? GridCellRules::cellChoices(row->objectName(), n->editor) : QStringList();
    case CategoryRole: return false;
    default: return {};
    }
}

bool TParamGridItemModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    Node *n = nodeAt(index);
    if (role != Qt::EditRole || !n || !n->row || n->editor < 0 || index.column() != ValueColumn) return false;
    const QString text = value.toString();
    // With a stored "5", entering "5" writes nothing and "6" is passed on. With no stored value,
    // an empty text counts as unchanged.
    const std::optional<QString> old = n->row->cellValue(n->editor);
    // Leaving a cell as it was is no change and writes nothing.
    if (old ? *old == text : text.isEmpty()) return true;
    // dataChanged is not sent from here; lines are refreshed when the grid reports cellChanged.
    n->row->editCell(n->editor, text);
    return true;
}

Qt::ItemFlags TParamGridItemModel::flags(const QModelIndex &index) const {
    const Node *n = nodeAt(index);
    if (!n) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Category and summary lines have editor -1 and cannot be edited, nor can captions.
    if (n->editor >= 0 && index.column() == ValueColumn) f |= Qt::ItemIsEditable;
    return f;
}
