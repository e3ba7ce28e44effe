/*
 * Keeps settings in memory as component, property and text, and exchanges them with an INI file in
 * which the component is the section and the property the key. restore() merges the file into
 * memory, the getters and setters work on memory alone, and store() writes everything held back to
 * the file.
 */
#include "app/property_store.h"

#include "app/app_paths.h"
#include "app/ini_file.h"

// These names do not limit restore() or store(), which handle whatever keys they meet.
QList<TPropertyStore::Property> TPropertyStore::mainWindowProperties() {
    return {
        {QStringLiteral("cxGroupBoxLog"), QStringLiteral("Width")},
        {QStringLiteral("dxBarComboBaud"), QStringLiteral("Text")},
        {QStringLiteral("dxBarComboByteSize"), QStringLiteral("Text")},
        {QStringLiteral("dxBarComboCommName"), QStringLiteral("Text")},
        {QStringLiteral("dxBarComboFC"), QStringLiteral("Text")},
        {QStringLiteral("dxBarComboParity"), QStringLiteral("Text")},
        {QStringLiteral("dxBarComboStopBits"), QStringLiteral("Text")},
        {QStringLiteral("TimerSend"), QStringLiteral("Interval")},
        {QStringLiteral("tmrRefresh"), QStringLiteral("Interval")},
    };
}

TPropertyStore::TPropertyStore(const QString &fileName)
    : m_fileName(fileName.isEmpty() ? TAppPaths::propertyStorePath() : fileName) {}

// Names match regardless of case. Both setters go through this search, so a pair differing only in
// case, such as "Width" and "width", shares one entry.
qsizetype TPropertyStore::indexOf(const QString &component, const QString &property) const {
    for (qsizetype i = 0; i < m_values.size(); ++i) {
        const Value &v = m_values[i];
        if (v.component.compare(component, Qt::CaseInsensitive) == 0 &&
            v.property.compare(property, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

void TPropertyStore::restore() {
    const TIniFile ini(m_fileName);
    // Values already held stay when the file lacks them and are overwritten when it has them.
    for (const QString &section : ini.sections())
        for (const QString &key : ini.keys(section)) setValue(section, key, ini.readString(section, key));
}

bool TPropertyStore::has(const QString &component, const QString &property) const {
    return indexOf(component, property) >= 0;
}

QString TPropertyStore::value(const QString &component, const QString &property, const QString &def) const {
    const qsizetype i = indexOf(component, property);
    return i < 0 ? def : m_values[i].value;
}

int TPropertyStore::intValue(const QString &component, const QString &property, int def) const {
    bool ok = false;
    // A missing entry reads as an empty string, which fails to parse just as "12px" does, so both
    // give the default.
    const int v = value(component, property).toInt(&ok, 10);
    return ok ? v : def;
}

void TPropertyStore::setValue(const QString &component, const QString &property, const QString &value) {
    const qsizetype i = indexOf(component, property);
    // An existing entry takes the new value but keeps the spelling of its names from when it was
    // first added.
    if (i >= 0)
        m_values[i].value = value;
    else
        m_values.append(Value{component, property, value});
}

void TPropertyStore::setValue(const QString &component, const QString &property, int value) {
    setValue(component, property, QString::number(value));
}

bool TPropertyStore::store(QString *error) const {
    // An inactive store reports success without touching the file or `error`, so true does not
    // prove that anything was written.
    if (!m_active) return true;
    TIniFile ini(m_fileName);
    for (const Value &v : m_values) ini.writeString(v.component, v.property, v.value);
    return ini.updateFile(error);
}
