/*
 * Assembles the language table from the compiled-in Chinese texts and the English texts of the
 * resource string registry.
 */
#include "app/builtin_language.h"

#include "app/locale_ids.h"
#include "base/resource_strings.h"

TLanguage customResourceStrings() {
    const TResourceStrings &registry = TResourceStrings::instance();
    TLanguage custom;
    for (const QString &name : registry.names()) custom.setText(name, registry.builtin(name));
    return custom;
}

TLanguageTable builtinLanguageTable() {
    TLanguage chinese(LocaleIds::ChineseSimplified);
    for (const TBuiltinTranslation &t : builtinChineseTranslations())
        chinese.setText(QString::fromLatin1(t.name), QString::fromUtf8(t.text));
    TLanguageTable table;
    table.languages.append(chinese);
    // Reads the registry at this moment; names registered later are missing from the returned
    // table.
    table.custom = customResourceStrings();
    return table;
}
