#pragma once
#include <QList>
#include <QString>

// The main window's property store "ZeqIO": remembered values of a few
// controls, kept in an INI file named after the store (one section per
// control, one key per property). Restored before the window's own start-up;
// written at the window's end only when switched on for storing, which only
// the one running instance does.
class TPropertyStore {
public:
    struct Property {
        QString component;
        QString property;
    };
    // The controls and properties the main window remembers.
    static QList<Property> mainWindowProperties();

    explicit TPropertyStore(const QString &fileName = QString());

    QString fileName() const { return m_fileName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    // Reads the file; values not in it keep what they were.
    void restore();
    bool has(const QString &component, const QString &property) const;
    QString value(const QString &component, const QString &property, const QString &def = QString()) const;
    int intValue(const QString &component, const QString &property, int def) const;
    void setValue(const QString &component, const QString &property, const QString &value);
    void setValue(const QString &component, const QString &property, int value);

    bool active() const { return m_active; }
    void setActive(bool on) { m_active = on; }

    // Writes the file when switched on for storing; true when written or when
    // switched off, false when the write failed.
    bool store(QString *error = nullptr) const;

private:
    struct Value {
        QString component;
        QString property;
        QString value;
    };
    qsizetype indexOf(const QString &component, const QString &property) const;

    QString m_fileName;
    QList<Value> m_values;
    bool m_active = false;
};
