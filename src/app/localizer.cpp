/*
 * Keeps the languages of the file in memory and pushes the chosen one into the shared
 * resource-string registry. A selection reloads the file, clamps the index, fills in the names the
 * language lacks, replaces the registry's texts, stores the locale and then signals. m_active is
 * an index into m_languages or -1, so it is tested before it is used. Selecting by locale searches
 * the list in memory, which must therefore have been loaded before.
 */
#include "app/localizer.h"

#include "app/app_paths.h"
#include "app/builtin_language.h"
#include "app/ini_settings.h"
#include "app/language_qt_translations.h"
#include "app/locale_ids.h"
#include "base/resource_strings.h"

#include <QFileInfo>
#include <QSignalBlocker>

TLocalizer::TLocalizer(TIniSys *sys, QObject *parent)
    : QObject(parent), m_sys(sys), m_systemDefault(&LocaleIds::systemDefault), m_qt(new TQtTranslations(this)) {}

bool TLocalizer::prepareFile(QString *error) {
    // The default path is settled here, so loadFile() needs this call or setFileName() before it.
    if (m_fileName.isEmpty()) m_fileName = TAppPaths::languageIniPath();
    if (QFileInfo::exists(m_fileName)) return true;
    return LanguageFile::write(m_fileName, builtinLanguageTable(), error);
}

bool TLocalizer::loadFile(QString *error) {
    TLanguageTable table;
    // A file that vanished or cannot be read leaves the languages in memory.
    if (!LanguageFile::read(m_fileName, &table, error)) return false;
    m_languages = table.languages;
    return true;
}

void TLocalizer::buildMenu() {
    prepareFile();
    loadFile();
}

int TLocalizer::activeLocale() const {
    return m_active >= 0 && m_active < m_languages.size() ? m_languages[m_active].locale() : 0;
}

void TLocalizer::selectByLocale(int locale) {
    if (locale == -1) locale = m_systemDefault ? m_systemDefault() : LocaleIds::English;
    // Stays -1, which selects English, when no language has the number; the first match wins.
    int index = -1;
    for (int i = 0; i < m_languages.size(); ++i)
        if (m_languages[i].locale() == locale) {
            index = i;
            break;
        }
    selectByIndex(index);
}

void TLocalizer::selectByIndex(int index) {
    // Edits made to the file by hand count; changes held in memory do not.
    loadFile();
    // An empty list gives an upper bound of -1, so English is left; with two languages, index 5
    // becomes 1.
    m_active = qBound(-1, index, int(m_languages.size()) - 1);
    completeActive();
    applyActive();
    // For no language this stores 0 and not -1, which selectByLocale() would take as a request for
    // the system default.
    if (m_sys) m_sys->setSystemLocale(activeLocale());
    Q_EMIT selectionChanged();
}

void TLocalizer::completeActive() {
    if (m_active < 0) return;
    TLanguage &lang = m_languages[m_active];
    const TResourceStrings &registry = TResourceStrings::instance();
    for (const QString &name : registry.names()) {
        if (lang.contains(name)) continue;
        lang.setText(name, name == QStringLiteral("_Translator") ? LocaleIds::displayName(lang.locale())
                                                                  : registry.builtin(name));
    }
}

void TLocalizer::applyActive() {
    TResourceStrings &registry = TResourceStrings::instance();
    {
        // One notice for the whole language, not one per text.
        const QSignalBlocker block(&registry);
        // With m_active at -1 this reset is the whole switch, as no texts follow it.
        registry.resetAll();
        if (m_active >= 0) {
            const TLanguage &lang = m_languages[m_active];
            for (const QString &name : lang.names()) registry.setText(name, lang.text(name));
        }
        registry.setActiveLocale(activeLocale());
    }
    // Emitted outside the block, because the blocker would swallow it.
    Q_EMIT registry.changed();
}

QString TLocalizer::hint() const {
    return m_active >= 0 ? LocaleIds::displayName(activeLocale()) : englishHint();
}

QList<TLanguageMenuEntry> TLocalizer::menuEntries() const {
    QList<TLanguageMenuEntry> entries;
    entries.append({-1, LocaleIds::English, englishCaption(), QStringLiteral("_%1").arg(LocaleIds::English),
                    m_active == -1});
    for (int i = 0; i < m_languages.size(); ++i) {
        const int locale = m_languages[i].locale();
        entries.append({i, locale, LocaleIds::displayName(locale), QStringLiteral("_%1").arg(locale), m_active == i});
    }
    return entries;
}

bool TLocalizer::saveFile(QString *error) const {
    TLanguageTable table;
    table.languages = m_languages;
    table.custom = customResourceStrings();
    return LanguageFile::write(m_fileName, table, error);
}
