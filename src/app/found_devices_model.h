#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <optional>

class TDevice;

// The controllers found by the network search (ClientDataSet2): four text
// columns of at most 20 characters, rows in the order they were added. The
// lookup box of the device strip lists it; its key column is DevIP.
class TFoundDevicesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColDevIP, ColDevName, ColDevMAC, ColDevID, ColumnCount };
    static constexpr int FieldSize = 20;

    struct TRow {
        QString DevIP;
        QString DevName;
        QString DevMAC;
        QString DevID;
    };

    explicit TFoundDevicesModel(QObject *parent = nullptr);

    // The text a field keeps: its first 20 characters, never half a surrogate pair.
    static QString cutField(const QString &text);

    const QList<TRow> &rows() const { return m_rows; }
    int count() const { return int(m_rows.size()); }
    // DevIP = DsIp, DevName = DsName, DevMAC = DsMac, DevID = DsVer (the
    // controller's Modbus address), each cut to 20 characters.
    void appendDevice(const TDevice &dev);
    void append(const TRow &row);
    void clear();

    // The first row whose DevIP equals `ip`, letter case ignored.
    std::optional<int> rowOfIp(const QString &ip) const;
    // That row's DevID as an integer; nothing when no row matches or the
    // DevID is no whole number.
    std::optional<int> devIdOfIp(const QString &ip) const;

    static QString columnName(int column);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void countChanged(int count);

private:
    QList<TRow> m_rows;
};
