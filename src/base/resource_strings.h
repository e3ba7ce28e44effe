#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

// The registry "Custom Resource Strings": every translatable text by name, with
// its built-in English text and the text of the active language.
class TResourceStrings : public QObject {
    Q_OBJECT
public:
    static TResourceStrings &instance();

    static QString groupName() { return QStringLiteral("Custom Resource Strings"); }
    // All names, in registration order.
    const QStringList &names() const { return m_names; }
    bool contains(const QString &name) const { return m_builtin.contains(name); }
    QString builtin(const QString &name) const { return m_builtin.value(name); }

    // The active language's text of `name` when it has one, else the built-in text.
    QString lookup(const QString &name) const;
    void setText(const QString &name, const QString &text);
    void resetAll();

    // Locale number of the active language (2052 Chinese, 1033 English), 0 for none.
    int activeLocale() const { return m_locale; }
    void setActiveLocale(int locale);

Q_SIGNALS:
    // After every change of a text or of the active language.
    void changed();

private:
    TResourceStrings();
    QStringList m_names;
    QHash<QString, QString> m_builtin;
    QHash<QString, QString> m_current;
    int m_locale = 0;
};

// Shortcut for TResourceStrings::instance().lookup(name).
QString resStr(const QString &name);
