#pragma once
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// One translation table: a locale number and a text per resource-string name,
// names in the order they were read or added.
class TLanguage {
public:
    TLanguage() = default;
    explicit TLanguage(int locale) : m_locale(locale) {}

    int locale() const { return m_locale; }
    const QStringList &names() const { return m_names; }
    int count() const { return int(m_names.size()); }
    bool contains(const QString &name) const { return m_texts.contains(name); }
    QString text(const QString &name) const { return m_texts.value(name); }
    // Replaces the text of a known name, appends a new one.
    void setText(const QString &name, const QString &text);

private:
    int m_locale = 0;
    QStringList m_names;
    QHash<QString, QString> m_texts;
};

// The contents of a language file: the languages in file order and the
// "[Custom Resource Strings]" section (names with their built-in English texts).
struct TLanguageTable {
    QList<TLanguage> languages;
    TLanguage custom;
};

// The language file format: INI sections named by locale number ("[2052]"),
// "[Custom Resource Strings]" last, lines name="text".
namespace LanguageFile {
QString customSectionName();

// " \n" (blank, backslash, n) becomes a line break and "\\n" a backslash-n.
QString unescape(const QString &text);
// The reverse: a backslash-n gets a doubled backslash, a line break becomes " \n".
QString escape(const QString &text);

// Read: a text with a UTF-16 byte-order mark is UTF-16 (a UTF-8 mark means
// UTF-8); otherwise each language section is in the ANSI code page of its
// locale (936 for 2052) and the other sections in the system's (UTF-8 here).
// Lines that are not name=value, and sections that name no locale, are skipped.
TLanguageTable parse(const QByteArray &data);
// Write: UTF-16 little-endian with the byte-order mark, CR LF line ends, the
// languages in order and the custom section last.
QByteArray serialize(const TLanguageTable &table);

// Every language of the tool is a few hundred kilobytes at most.
constexpr qint64 MaxFileBytes = 16 << 20;
// Read a file; false when it cannot be opened, is not a regular file or is
// larger than MaxFileBytes (the table is then empty).
bool read(const QString &fileName, TLanguageTable *table, QString *error = nullptr);
// Write the whole file or leave the old one.
bool write(const QString &fileName, const TLanguageTable &table, QString *error = nullptr);
}  // namespace LanguageFile
