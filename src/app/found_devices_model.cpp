/*
 * Keeps the found controllers as rows of text and serves them to Qt views. Rows enter through
 * append(), which cuts the fields, and leave only all together through clear(); both announce the
 * change to the views and then emit countChanged. The lookups scan from the top, so of two rows
 * with one address the earlier answers.
 */
#include "app/found_devices_model.h"

#include "discovery/device.h"
#include "discovery/search_fields.h"

#include <climits>

TFoundDevicesModel::TFoundDevicesModel(QObject *parent) : QAbstractTableModel(parent) {
    setObjectName(QStringLiteral("ClientDataSet2"));
}

QString TFoundDevicesModel::cutField(const QString &text) {
    if (text.size() <= FieldSize) return text;
    int n = FieldSize;
    // Sizes count UTF-16 units: when the 20th is the first half of a pair, 19 are kept.
    if (text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}

void TFoundDevicesModel::appendDevice(const TDevice &dev) {
    append({dev.DsIp(), dev.DsName(), dev.DsMac(), dev.DsVer()});
}

void TFoundDevicesModel::append(const TRow &row) {
    const int at = int(m_rows.size());
    // Views must hear the new row's index before the list grows: with 3 rows it is 3.
    beginInsertRows(QModelIndex(), at, at);
    m_rows.append({cutField(row.DevIP), cutField(row.DevName), cutField(row.DevMAC), cutField(row.DevID)});
    endInsertRows();
    // Sent after endInsertRows(), because the fleet session reads the rows directly from this
    // signal.
    Q_EMIT countChanged(count());
}

void TFoundDevicesModel::clear() {
    // Clearing an empty list sends no signal, so the session's settling wait is not restarted.
    if (m_rows.isEmpty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
    Q_EMIT countChanged(0);
}

std::optional<int> TFoundDevicesModel::rowOfIp(const QString &ip) const {
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].DevIP.compare(ip, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

std::optional<int> TFoundDevicesModel::devIdOfIp(const QString &ip) const {
    const std::optional<int> row = rowOfIp(ip);
    if (!row) return std::nullopt;
    // The search accepted the field as a whole number (decimal or "$"/"0x" hex).
    qint64 value = 0;
    // The range is checked before narrowing: 2147483648 fits the 64-bit value but not a 32-bit
    // int, and gives nothing.
    if (!IsWholeNumber(m_rows[*row].DevID, &value) || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return int(value);
}

QString TFoundDevicesModel::columnName(int column) {
    switch (column) {
    case ColDevIP: return QStringLiteral("DevIP");
    case ColDevName: return QStringLiteral("DevName");
    case ColDevMAC: return QStringLiteral("DevMAC");
    case ColDevID: return QStringLiteral("DevID");
    default: return QString();
    }
}

// A flat table has no children, so a valid parent has to give 0.
int TFoundDevicesModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : count(); }

int TFoundDevicesModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFoundDevicesModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const TRow &r = m_rows[index.row()];
    switch (index.column()) {
    case ColDevIP: return r.DevIP;
    case ColDevName: return r.DevName;
    case ColDevMAC: return r.DevMAC;
    case ColDevID: return r.DevID;
    default: return {};
    }
}

QVariant TFoundDevicesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return columnName(section);
}
