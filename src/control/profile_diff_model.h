#pragma once
#include <QAbstractTableModel>
#include <QList>

#include "control/profile_diff.h"

// The rows of a profile diff as a table the operator ticks: row caption,
// what the controller showed, what the file holds. The first column carries
// the tick.
class TProfileDiffModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColRow, ColController, ColFile, ColumnCount };

    explicit TProfileDiffModel(QObject *parent = nullptr);

    void setEntries(const QList<TProfileDiffEntry> &entries);
    const QList<TProfileDiffEntry> &entries() const { return m_entries; }
    void setTicked(int row, bool ticked);
    int tickedCount() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The texts of a row's cells as one text.
    static QString joined(const QStringList &cells);
    // As a column shows them: masked for a password, named for calibration.
    static QString cellsText(const TProfileDiffEntry &e, const QStringList &cells);

    // After a write: the controller column shows what the grid holds now
    // (read back), the written rows are unticked.
    void showWritten(const QStringList &writtenRows);

Q_SIGNALS:
    void tickedCountChanged(int count);

private:
    QList<TProfileDiffEntry> m_entries;
};
