/*
 * Holds the process-wide state of the command line's text: two streams created on first use, and a
 * language flag set together with the shared string table.
 */
#include "cli/cli_texts.h"

#include <QLocale>
#include <QTextStream>
#include <cstdio>

#include "app/builtin_language.h"
#include "base/resource_strings.h"

QTextStream &cliOut() {
    static QTextStream out(stdout);
    return out;
}

QTextStream &cliErr() {
    static QTextStream err(stderr);
    return err;
}

void cliSay(const QString &text) {
    cliErr() << text << '\n';
    cliErr().flush();
}

namespace {
bool g_chinese = false;
}

void applyCliLanguage(const QString &lang) {
    // "zh" or "en" decides alone; with "de" on a Chinese system the result is Chinese.
    const bool chinese = lang == QLatin1String("zh") ||
                         (lang != QLatin1String("en") && QLocale::system().language() == QLocale::Chinese);
    TResourceStrings &strings = TResourceStrings::instance();
    // The English branch loads no texts, so it relies on this reset.
    strings.resetAll();
    if (chinese) {
        for (const TBuiltinTranslation &t : builtinChineseTranslations())
            strings.setText(QString::fromUtf8(t.name), QString::fromUtf8(t.text));
        strings.setActiveLocale(2052);
    } else {
        strings.setActiveLocale(1033);
    }
    g_chinese = chinese;
}

bool cliLanguageIsChinese() { return g_chinese; }
