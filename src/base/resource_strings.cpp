/*
 * Keeps two tables by name: the built-in English, filled once in the constructor, and the active
 * language's texts laid over it. lookup() prefers the second and falls back to the first, so
 * resetAll() brings the English back by emptying one table. changed() is emitted after the data is
 * in place.
 */
#include "base/resource_strings.h"

#include "base/resource_strings_en.h"

TResourceStrings &TResourceStrings::instance() {
    static TResourceStrings registry;
    return registry;
}

TResourceStrings::TResourceStrings() {
    const auto table = builtinResourceStrings();
    m_names.reserve(qsizetype(table.size()));
    m_builtin.reserve(qsizetype(table.size()));
    for (const TBuiltinResourceString &entry : table) {
        const QString name = QString::fromLatin1(entry.name);
        m_names.append(name);
        m_builtin.insert(name, QString::fromUtf8(entry.english));
    }
}

QString TResourceStrings::lookup(const QString &name) const {
    const auto it = m_current.constFind(name);
    // A name in neither table gives an empty string.
    return it != m_current.cend() ? *it : m_builtin.value(name);
}

void TResourceStrings::setText(const QString &name, const QString &text) {
    // A language may carry names that nothing registered; they have no text to set.
    if (!m_builtin.contains(name)) return;
    const auto it = m_current.constFind(name);
    // A first text is stored and announced even when it equals the built-in one.
    if (it != m_current.cend() && *it == text) return;
    m_current.insert(name, text);
    Q_EMIT changed();
}

void TResourceStrings::resetAll() {
    m_current.clear();
    Q_EMIT changed();
}

void TResourceStrings::setActiveLocale(int locale) {
    if (m_locale == locale) return;
    m_locale = locale;
    Q_EMIT changed();
}

QString resStr(const QString &name) { return TResourceStrings::instance().lookup(name); }
