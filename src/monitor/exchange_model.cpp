/*
 * Stores exchanges as they come and shows them to the views in batches. append() only stores a row
 * and starts the timer; flush() then announces the rows beyond m_published and lets trim() drop
 * old ones. m_published is what rowCount() reports, so it changes only between a begin and an end
 * call, in step with what the views are told. Cell texts are made from the stored exchange at each
 * request.
 */
#include "monitor/exchange_model.h"

#include "base/resource_strings.h"
#include "link/modbus_frame.h"
#include "fleet/fleet_csv.h"

TExchangeModel::TExchangeModel(TBusKinds *kinds, QObject *parent) : QAbstractTableModel(parent), m_kinds(kinds) {
    m_flushTimer.setSingleShot(true);
    // A busy bus brings hundreds of rows a second: the views take them in
    // batches a few times a frame, not a layout per turn of the loop.
    m_flushTimer.setInterval(kBatchMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &TExchangeModel::flush);
    connect(&TResourceStrings::instance(), &TResourceStrings::changed, this, [this] {
        // Texts are not stored, so a new language needs only a repaint; an empty table has no last
        // cell to name.
        if (m_published > 0) Q_EMIT dataChanged(index(0, 0), index(m_published - 1, ColumnCount - 1));
        Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    });
}

void TExchangeModel::append(const TBusExchange &row) {
    m_rows.push_back(row);
    ++m_total;
    // A running timer is left alone: restarting it for each row would let a steady stream put the
    // batch off without end.
    if (!m_flushTimer.isActive()) m_flushTimer.start();
}

void TExchangeModel::clear() {
    beginResetModel();
    m_rows.clear();
    m_published = 0;
    m_total = 0;
    endResetModel();
}

void TExchangeModel::trim() {
    if (int(m_rows.size()) <= m_maxRows) return;
    // With m_maxRows 1000 and 1001 published rows this drops 1 + 100 and keeps 900. Pending rows
    // are spared, since the views were not told of them yet.
    const int drop = qMin(m_published, int(m_rows.size()) - m_maxRows + m_maxRows / 10);
    if (drop <= 0) return;
    beginRemoveRows(QModelIndex(), 0, drop - 1);
    m_rows.erase(m_rows.begin(), m_rows.begin() + drop);
    m_published -= drop;
    endRemoveRows();
}

void TExchangeModel::flush() {
    m_flushTimer.stop();
    const int count = int(m_rows.size());
    if (count > m_published) {
        const int added = count - m_published;
        beginInsertRows(QModelIndex(), m_published, count - 1);
        m_published = count;
        endInsertRows();
        // Trimming waits until the new rows are published, so that they can be dropped too;
        // `added` may therefore exceed the rows left.
        trim();
        Q_EMIT rowsShown(added);
    }
}

int TExchangeModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : m_published; }
int TExchangeModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString TExchangeModel::columnTitle(int column) {
    // The order must follow TColumn, as the column number is the index.
    static const char *names[ColumnCount] = {"resMonColTime", "resMonColAddress", "resMonColFunction",
                                             "resMonColRange", "resMonColRequest", "resMonColAnswer",
                                             "resMonColRows", "resMonColTurnaround", "resMonColFlags"};
    return column >= 0 && column < ColumnCount ? resStr(QString::fromLatin1(names[column])) : QString();
}

QString TExchangeModel::cellText(int r, int column) const {
    const TBusExchange &e = m_rows[size_t(r)];
    const bool frame = e.kind != TBusExchange::Noise;
    switch (column) {
    case ColTime: return FleetCsv::isoTime(e.requestUs / 1000);
    case ColAddress: return frame ? QString::number(e.address) : QString();
    case ColFunction: return frame ? TExchangeDescriber::functionName(e.function) : QString();
    case ColRange:
        if (e.kind != TBusExchange::Exchange) return QString();
        // Start 100 with count 8 gives 100-107.
        return e.count > 1 ? QStringLiteral("%1-%2").arg(e.start).arg(e.start + e.count - 1) : QString::number(e.start);
    case ColRequest: return BufToHexStr(e.request).trimmed();
    case ColAnswer: return BufToHexStr(e.answer).trimmed();
    // The kind is looked up at each call, so a row is described by what the kinds know now, not
    // when it came.
    case ColRows: return frame ? m_describer.text(e, m_kinds ? m_kinds->kindOf(e.address) : 0) : QString();
    case ColTurnaround:
        return e.turnaroundUs() >= 0 ? QString::number(e.turnaroundUs() / 1000.0, 'f', 1) : QString();
    case ColFlags: return TExchangeDescriber::flagsText(e);
    default: return QString();
    }
}

QVariant TExchangeModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= m_published) return {};
    const TBusExchange &e = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole: return cellText(index.row(), index.column());
    case FlagsRole: return e.flags;
    case AddressRole: return e.kind == TBusExchange::Noise ? -1 : int(e.address);
    case FunctionRole: return e.kind == TBusExchange::Noise ? -1 : int(e.function);
    default: return {};
    }
}

QVariant TExchangeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return columnTitle(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}
