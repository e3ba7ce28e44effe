#pragma once
#include <QAbstractTableModel>
#include <QTimer>
#include <deque>

#include "monitor/bus_exchange.h"
#include "monitor/bus_kinds.h"
#include "monitor/exchange_describer.h"

// The exchanges seen, as a table the window shows. Bounded: past maxRows()
// the oldest tenth goes at once, so a long listening neither grows without
// end nor pays a removal per row. Appended rows reach the views in batches
// (kBatchMs); the texts are made only for the rows a view asks about.
class TExchangeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { ColTime, ColAddress, ColFunction, ColRange, ColRequest, ColAnswer, ColRows, ColTurnaround,
                   ColFlags, ColumnCount };
    enum Roles { FlagsRole = Qt::UserRole + 1, AddressRole, FunctionRole };
    // Appended rows reach the views at most this long after they came.
    static constexpr int kBatchMs = 15;

    explicit TExchangeModel(TBusKinds *kinds, QObject *parent = nullptr);

    void append(const TBusExchange &row);
    void clear();
    // Tells the views about pending rows now instead of at the next turn.
    void flush();

    void setMaxRows(int rows) { m_maxRows = qMax(10, rows); }
    int maxRows() const { return m_maxRows; }
    // Every row taken in, the dropped ones too.
    quint64 totalRows() const { return m_total; }
    int storedRows() const { return int(m_rows.size()); }
    const TBusExchange &exchange(int row) const { return m_rows[size_t(row)]; }

    // The text of a cell, as shown and as saved.
    QString cellText(int row, int column) const;
    static QString columnTitle(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    // Rows reached the views (after the batch of one turn).
    void rowsShown(int count);

private:
    void trim();
    TBusKinds *m_kinds;
    TExchangeDescriber m_describer;
    std::deque<TBusExchange> m_rows;
    int m_published = 0;
    int m_maxRows = 1000000;
    quint64 m_total = 0;
    QTimer m_flushTimer;
};
