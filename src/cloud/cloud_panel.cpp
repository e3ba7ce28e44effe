/*
 * Keeps the rows of the data-point panel and finds them by name or by key. AddTitleFrame and
 * AddPointFrame append rows, SetValue routes a cloud value to its row by key, and SetOn and
 * SetText make the change and announce it. The vector owns the rows, while the dictionary holds
 * plain pointers to them, so both have to be filled and emptied together.
 */
#include "cloud/cloud_panel.h"

#include "cloud/cloud_values.h"

TCloudPanel::TCloudPanel(QObject *parent) : QObject(parent) {}
TCloudPanel::~TCloudPanel() = default;

// Pairs outside 0 and 1 give none; such a point gets a key in the dictionary but no row.
std::optional<TCloudRow::TKind> TCloudPanel::KindFor(qint64 pointType, qint64 writeRead) {
    if (pointType == 0 && writeRead == 0) return TCloudRow::Label;
    if (pointType == 0 && writeRead == 1) return TCloudRow::Edit;
    if (pointType == 1 && writeRead == 0) return TCloudRow::RadioButton;
    if (pointType == 1 && writeRead == 1) return TCloudRow::Switch;
    return std::nullopt;
}

QString TCloudPanel::NamePrefix(TCloudRow::TKind kind) {
    switch (kind) {
    case TCloudRow::Label: return QStringLiteral("L");
    case TCloudRow::Edit: return QStringLiteral("E");
    case TCloudRow::RadioButton: return QStringLiteral("R");
    case TCloudRow::Switch: return QStringLiteral("S");
    case TCloudRow::Title: break;
    }
    return QStringLiteral("T");
}

// Row names are unique without regard to letter case, as the keys are.
bool TCloudPanel::nameTaken(const QString &name) const {
    for (const auto &r : m_rows)
        if (r->name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

TCloudRow *TCloudPanel::RowByName(const QString &name) const {
    for (const auto &r : m_rows)
        if (r->name == name) return r.get();
    return nullptr;
}

bool TCloudPanel::AddTitleFrame(const QString &devId, const QString &devName, QString *refusedName) {
    const QString name = QStringLiteral("T") + devId;
    // The refused name is handed back so that the caller can report which row was the duplicate.
    if (nameTaken(name)) {
        if (refusedName) *refusedName = name;
        return false;
    }
    auto row = std::make_unique<TCloudRow>();
    row->kind = TCloudRow::Title;
    row->name = name;
    row->FDevId = devId;
    row->devName = devName;
    m_rows.push_back(std::move(row));
    Q_EMIT rowAdded(m_rows.back().get());
    return true;
}

bool TCloudPanel::AddPointFrame(qint64 pointType, qint64 writeRead, qint32 pointId, const QString &devId,
                                const QString &slaveIndex, const QString &slaveName, const QString &pointName,
                                const QString &unit, QString *refused) {
    const QString id = QString::number(pointId);
    const QString key = CloudValue::RowKey(devId, slaveIndex, id);
    const auto kind = KindFor(pointType, writeRead);
    // A switch point 5 of slave "1" on device "A1" is named "S" + "A1" + "1" + "5" = "SA115".
    const QString name = kind ? NamePrefix(*kind) + devId + slaveIndex + id : QString();
    // Both checks come before anything is added, so a refusal leaves the panel unchanged. A point
    // without a kind has no name and is checked by key alone.
    if (FDataDictionary.contains(key) || (kind && nameTaken(name))) {
        if (refused) *refused = kind ? name : key;
        return false;
    }
    TCloudRow *made = nullptr;
    if (kind) {
        auto row = std::make_unique<TCloudRow>();
        row->kind = *kind;
        row->name = name;
        row->FDevId = devId;
        row->FSlaveIndex = slaveIndex;
        row->FPointId = id;
        row->pointName = pointName;
        row->slaveName = slaveName;
        if (row->hasUnit()) row->unit = unit;
        if (*kind == TCloudRow::Label) row->value = QStringLiteral("--");
        made = row.get();
        m_rows.push_back(std::move(row));
    }
    // The key is entered before rowAdded is emitted, so a slot can already find the row by it. The
    // pointer stays good when the vector grows, because the row itself lives on the heap.
    FDataDictionary.insert(key, made);
    if (made) Q_EMIT rowAdded(made);
    return true;
}

bool TCloudPanel::SetValue(const QString &key, const QString &text,
                           const std::function<std::optional<bool>(const QString &)> &isOn) {
    TCloudRow *row = RowByKey(key);
    if (!row) return false;
    if (row->isOnOff()) {
        const std::optional<bool> on = isOn(text);
        // True here means that the row exists, not that it changed.
        if (!on) return true;
        SetOn(row, *on);
    } else {
        SetText(row, text);
    }
    return true;
}

void TCloudPanel::SetOn(TCloudRow *row, bool on) {
    // An equal value emits nothing, so a repeated push does not redraw the row.
    if (row->on == on) return;
    row->on = on;
    Q_EMIT rowChanged(row);
}

void TCloudPanel::SetText(TCloudRow *row, const QString &text) {
    if (row->value == text) return;
    row->value = text;
    Q_EMIT rowChanged(row);
}

void TCloudPanel::Clear() {
    if (m_rows.empty() && FDataDictionary.isEmpty()) return;
    // Emitted while the rows still exist, so that slots can let go of their pointers. The
    // dictionary is emptied before the rows it points to are destroyed.
    Q_EMIT aboutToClear();
    FDataDictionary.clear();
    m_rows.clear();
}
