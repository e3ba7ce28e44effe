#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The results of the serial address search (ClientDataSet1): one row per
// answering address, columns DevID and DevName. The address list of the
// device strip shows it.
class TSearchResultsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColDevID, ColDevName, ColumnCount };
    // DevName holds up to this many characters.
    static constexpr int DevNameSize = 20;

    struct TRow {
        int DevID = 0;
        QString DevName;
    };

    explicit TSearchResultsModel(QObject *parent = nullptr);

    const QList<TRow> &rows() const { return m_rows; }
    // The row appended last, or nothing.
    const TRow *currentRow() const { return m_rows.isEmpty() ? nullptr : &m_rows.last(); }
    void append(int devId, const QString &devName);
    void clear();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<TRow> m_rows;
};
