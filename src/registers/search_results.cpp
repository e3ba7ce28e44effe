/*
 * Keeps the found devices in a flat list and offers them to Qt views as a read-only table,
 * announcing each change through the model's begin and end calls.
 */
#include "registers/search_results.h"

TSearchResultsModel::TSearchResultsModel(QObject *parent) : QAbstractTableModel(parent) {
    setObjectName(QStringLiteral("ClientDataSet1"));
}

void TSearchResultsModel::append(int devId, const QString &devName) {
    // First and last row are both inclusive, so the same number twice means one new row at the
    // end. The same address appended twice gives two rows.
    beginInsertRows(QModelIndex(), int(m_rows.size()), int(m_rows.size()));
    m_rows.append({devId, devName.left(DevNameSize)});
    endInsertRows();
}

void TSearchResultsModel::clear() {
    // An empty list needs no reset, which would make views drop their selection for nothing.
    if (m_rows.isEmpty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int TSearchResultsModel::rowCount(const QModelIndex &parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int TSearchResultsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TSearchResultsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TRow &r = m_rows[index.row()];
    return index.column() == ColDevID ? QVariant(r.DevID) : QVariant(r.DevName);
}

QVariant TSearchResultsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section == ColDevID) return QStringLiteral("DevID");
    if (section == ColDevName) return QStringLiteral("DevName");
    return {};
}
