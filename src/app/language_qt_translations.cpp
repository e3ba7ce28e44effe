/*
 * Keeps at most one Qt catalogue installed and swaps it when the resource strings report a change
 * of language.
 */
#include "app/language_qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/locale_ids.h"
#include "base/resource_strings.h"

TQtTranslations::TQtTranslations(QObject *parent)
    : QObject(parent), m_dir(QLibraryInfo::path(QLibraryInfo::TranslationsPath)) {
    TResourceStrings &registry = TResourceStrings::instance();
    connect(&registry, &TResourceStrings::changed, this, [this] { apply(TResourceStrings::instance().activeLocale()); });
    apply(registry.activeLocale());
}

TQtTranslations::~TQtTranslations() { remove(); }

void TQtTranslations::remove() {
    // The application must let go of the translator before it is deleted.
    if (m_translator) QCoreApplication::removeTranslator(m_translator.get());
    m_translator.reset();
    m_file.clear();
}

bool TQtTranslations::apply(int locale) {
    // The same language is already installed, so the catalogue is not loaded again. Number 0 never
    // takes this way out.
    if (m_translator && locale != 0 && m_translator->language() == LocaleIds::toQLocale(locale).name()) return true;
    remove();
    // Qt's built-in texts are English already, so the old catalogue is only removed.
    if (locale == 0 || locale == LocaleIds::English || !LocaleIds::isKnown(locale)) return false;
    auto translator = std::make_unique<QTranslator>();
    // "qt_zh_CN" gathers the catalogues of the Qt modules (qtbase, ...).
    if (!translator->load(LocaleIds::toQLocale(locale), QStringLiteral("qt"), QStringLiteral("_"), m_dir)) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    // The path is taken before the move, which leaves the local pointer empty.
    m_file = translator->filePath();
    m_translator = std::move(translator);
    return true;
}
