/*
 * Presents the differing rows of a profile as a table and collects the operator's ticks.
 * setEntries replaces the whole list; a click arrives in setData, which passes it to setTicked,
 * and a real change is announced both to the views and through tickedCountChanged. Texts are made
 * from the entries whenever data is asked, so a changed entry only needs a dataChanged to show.
 * After a write, showWritten reads the controller side again through the grid rows the entries
 * point to, so those rows must outlive the entries.
 */
#include "control/profile_diff_model.h"

#include "base/resource_strings.h"
#include "control/grid_cell_rules.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"
#include "base/plain_tool_tip.h"

TProfileDiffModel::TProfileDiffModel(QObject *parent) : QAbstractTableModel(parent) {
    // Header texts are looked up on each request, so when the resource strings change the views
    // only have to ask again.
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this,
            [this] { Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); });
}

void TProfileDiffModel::setEntries(const QList<TProfileDiffEntry> &entries) {
    beginResetModel();
    m_entries = entries;
    endResetModel();
    // Sent after the reset has ended, so a listener that reads the model already finds the new
    // rows.
    Q_EMIT tickedCountChanged(tickedCount());
}

void TProfileDiffModel::setTicked(int row, bool ticked) {
    // An unchanged tick returns before any signal, so a listener that sets the same tick again
    // cannot start a loop.
    if (row < 0 || row >= m_entries.size() || m_entries[row].ticked == ticked) return;
    m_entries[row].ticked = ticked;
    const QModelIndex i = index(row, ColRow);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
    Q_EMIT tickedCountChanged(tickedCount());
}

int TProfileDiffModel::tickedCount() const {
    int n = 0;
    for (const TProfileDiffEntry &e : m_entries) n += e.ticked ? 1 : 0;
    return n;
}

int TProfileDiffModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_entries.size()); }

int TProfileDiffModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TProfileDiffModel::joined(const QStringList &cells) { return cells.join(QStringLiteral(" / ")); }

QString TProfileDiffModel::cellsText(const TProfileDiffEntry &e, const QStringList &cells) {
    // Tested before the row's type, so a password row leaves here masked whatever kind of row it
    // is.
    if (GridCellRules::isSecretRow(e.rowName)) return GridCellRules::maskedText(joined(cells));
    // A calibration row's two numbers say which is which.
    if (e.row && e.row->binding() && e.row->binding()->DataType == TDtaType::TCalibration && cells.size() == 2)
        return resStr(QStringLiteral("resProfileCalibrationCells")).arg(cells[0], cells[1]);
    return joined(cells);
}

void TProfileDiffModel::showWritten(const QStringList &writtenRows) {
    for (int i = 0; i < m_entries.size(); ++i) {
        TProfileDiffEntry &e = m_entries[i];
        // A row missing from the list keeps its tick; the controller column is refreshed for it
        // all the same.
        if (writtenRows.contains(e.rowName)) e.ticked = false;
        if (!e.row) continue;
        // One blank cell makes the whole row unread: the list is then empty, which data shows as
        // not read instead of half a value.
        bool read = true;
        for (int c = 0; c < e.row->editorCount(); ++c) read = read && e.row->cellValue(c).has_value();
        e.controller = read ? e.row->cellTexts() : QStringList();
    }
    if (!m_entries.isEmpty()) Q_EMIT dataChanged(index(0, 0), index(int(m_entries.size()) - 1, ColumnCount - 1));
    Q_EMIT tickedCountChanged(tickedCount());
}

QVariant TProfileDiffModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const TProfileDiffEntry &e = m_entries[index.row()];
    const bool secret = GridCellRules::isSecretRow(e.rowName);
    // The other columns fall through to an empty answer for this role, so no check box is drawn in
    // them.
    if (role == Qt::CheckStateRole && index.column() == ColRow) return e.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole) {
        // Long captions and values are cut in their columns: the tip holds them whole.
        if (index.column() == ColRow)
            return plainToolTip(e.reason.isEmpty() ? profileRowCaption(e.row) : profileRowCaption(e.row) + u'\n' + e.reason);
        return secret ? QVariant() : QVariant(plainToolTip(data(index, Qt::DisplayRole).toString()));
    }
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case ColRow: return profileRowCaption(e.row);
    // A password is not shown on screen, as in the grid.
    case ColController:
        return e.controller.isEmpty() ? resStr(QStringLiteral("resProfileNotRead")) : cellsText(e, e.controller);
    case ColFile: return cellsText(e, e.file);
    default: return {};
    }
}

// Returns true even when the tick already had that value. Only Qt::Checked (2) ticks the row; a
// partial check (1) counts as unticked.
bool TProfileDiffModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != ColRow) return false;
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TProfileDiffModel::flags(const QModelIndex &index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == ColRow) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TProfileDiffModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case ColRow: return resStr(QStringLiteral("resCptProfileColRow"));
    case ColController: return resStr(QStringLiteral("resCptProfileColController"));
    case ColFile: return resStr(QStringLiteral("resCptProfileColFile"));
    default: return {};
    }
}
