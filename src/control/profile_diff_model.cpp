#include "control/profile_diff_model.h"

#include "base/resource_strings.h"
#include "control/grid_cell_rules.h"

TProfileDiffModel::TProfileDiffModel(QObject *parent) : QAbstractTableModel(parent) {
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this,
            [this] { Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1); });
}

void TProfileDiffModel::setEntries(const QList<TProfileDiffEntry> &entries) {
    beginResetModel();
    m_entries = entries;
    endResetModel();
    Q_EMIT tickedCountChanged(tickedCount());
}

void TProfileDiffModel::setTicked(int row, bool ticked) {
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

QVariant TProfileDiffModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_entries.size()) return {};
    const TProfileDiffEntry &e = m_entries[index.row()];
    const bool secret = GridCellRules::isSecretRow(e.rowName);
    if (role == Qt::CheckStateRole && index.column() == ColRow) return e.ticked ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole && index.column() == ColRow && !e.reason.isEmpty()) return e.reason;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
    case ColRow: return profileRowCaption(e.row);
    // A password is not shown on screen, as in the grid.
    case ColController:
        return secret ? GridCellRules::maskedText(joined(e.controller)) : joined(e.controller);
    case ColFile: return secret ? GridCellRules::maskedText(joined(e.file)) : joined(e.file);
    default: return {};
    }
}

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
