#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One row of the data-point panel: a device's title row or a point's row.
// Kind numbers are those stored in a row's tag; a title row has none.
struct TCloudRow {
    enum TKind { Title = -1, Label = 0, Edit = 1, RadioButton = 10, Switch = 11 };
    TKind kind = Title;
    QString name;  // the row's unique name, e.g. "SA115"
    QString FDevId;
    QString FSlaveIndex;
    QString FPointId;
    QString devName;    // title rows
    QString pointName;  // point rows
    QString slaveName;
    QString unit;
    QString value;  // label and edit rows; "--" until a value arrives
    bool on = false;  // radio and switch rows

    bool isOnOff() const { return kind == RadioButton || kind == Switch; }
    bool hasUnit() const { return kind == Label || kind == Edit; }
};

// The panel's rows in the order made, and the row dictionary FDataDictionary:
// upper-case(device id + slave index + point id) -> point row, which may be
// empty for a point whose type and access have no row.
class TCloudPanel : public QObject {
    Q_OBJECT
public:
    explicit TCloudPanel(QObject *parent = nullptr);
    ~TCloudPanel() override;

    // The row kind for a point, or none.
    static std::optional<TCloudRow::TKind> KindFor(qint64 pointType, qint64 writeRead);
    static QString NamePrefix(TCloudRow::TKind kind);

    // Appends a device's title row. False, and nothing added, when a row of
    // that name exists.
    bool AddTitleFrame(const QString &devId, const QString &devName, QString *refusedName = nullptr);
    // Appends the point's row, if its kind has one, and enters it (or an empty
    // entry) in the dictionary. False, and nothing added, when the row's name
    // or the key exists.
    bool AddPointFrame(qint64 pointType, qint64 writeRead, qint32 pointId, const QString &devId,
                       const QString &slaveIndex, const QString &slaveName, const QString &pointName,
                       const QString &unit, QString *refused = nullptr);

    // Sets the value of the row under `key`; on/off rows read it with `isOn`,
    // and stay as they are when it gives none. False when there is no row.
    bool SetValue(const QString &key, const QString &text, const std::function<std::optional<bool>(const QString &)> &isOn);
    // An on/off or text value set by the operator (switch confirmed, edit dialog).
    void SetOn(TCloudRow *row, bool on);
    void SetText(TCloudRow *row, const QString &text);

    int RowCount() const { return int(m_rows.size()); }
    TCloudRow *Row(int i) const { return m_rows.at(size_t(i)).get(); }
    TCloudRow *RowByName(const QString &name) const;
    bool ContainsKey(const QString &key) const { return FDataDictionary.contains(key); }
    // The row under a key; none for an absent key or an empty entry.
    TCloudRow *RowByKey(const QString &key) const { return FDataDictionary.value(key); }
    int KeyCount() const { return int(FDataDictionary.size()); }

    // Empties the dictionary (its point rows go), then the remaining rows.
    void Clear();

Q_SIGNALS:
    void rowAdded(TCloudRow *row);
    void rowChanged(TCloudRow *row);
    // Every row is about to go.
    void aboutToClear();

private:
    bool nameTaken(const QString &name) const;

    std::vector<std::unique_ptr<TCloudRow>> m_rows;
    QHash<QString, TCloudRow *> FDataDictionary;
};
