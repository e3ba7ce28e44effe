/*
 * Runs a localizer against a language file, the process-wide string table and the settings object
 * that stores the locale. The tests keep one order: setFileName, then buildMenu, which writes the
 * built-in table if the file is absent and loads the languages, then a selection by locale or by
 * index. A selection copies the texts into the string table, records the locale and moves the
 * current mark in the menu. Results are read back through resStr, the menu entries, the settings
 * object or the file itself. The string table and the temporary directory outlive a single test,
 * so both are reset before each one.
 */
#include "app/builtin_language.h"
#include "app/ini_settings.h"
#include "app/language_file.h"
#include "app/localizer.h"
#include "app/locale_ids.h"
#include "base/resource_strings.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TstLocalizer : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString langFile() const { return m_dir.filePath(QStringLiteral("Language.ini")); }

    void writeLanguages(const QList<TLanguage> &languages) {
        TLanguageTable t;
        t.languages = languages;
        t.custom = customResourceStrings();
        QVERIFY(LanguageFile::write(langFile(), t));
    }
    // The table is read afresh from disk, so a test sees what was really stored and not what the
    // localizer holds in memory.
    TLanguageTable readBack() {
        TLanguageTable t;
        LanguageFile::read(langFile(), &t);
        return t;
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row. Without it the Chinese
    // texts or the file of one test would still be there in the next; locale 0 stands for the
    // built-in English.
    void init() {
        QFile::remove(langFile());
        TResourceStrings::instance().resetAll();
        TResourceStrings::instance().setActiveLocale(0);
    }

    void firstStartOnAChineseSystem() {
        TIniSys sys;
        TLocalizer loc(&sys);
        loc.setFileName(langFile());
        // Replaces the machine's own language, so the result does not depend on where the test
        // runs.
        loc.setSystemDefault([] { return 2052; });
        loc.buildMenu();
        QVERIFY(QFile::exists(langFile()));
        QCOMPARE(loc.languages().size(), 1);

        // Created only after buildMenu, so it counts the notices of the selection alone.
        QSignalSpy changed(&TResourceStrings::instance(), &TResourceStrings::changed);
        loc.selectByLocale(sys.SystemLocale());  // -1: the system's default
        QCOMPARE(changed.count(), 1);             // one notice for the whole language
        QCOMPARE(loc.activeIndex(), 0);
        // The -1 has been replaced by the locale that was found, so a later start selects 2052
        // directly.
        QCOMPARE(sys.SystemLocale(), 2052);
        QCOMPARE(TResourceStrings::instance().activeLocale(), 2052);
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏Log"));
        QCOMPARE(resStr(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("重启"));
        QCOMPARE(loc.hint(), LocaleIds::displayName(2052));

        const QList<TLanguageMenuEntry> menu = loc.menuEntries();
        // The menu is one longer than the language list. English comes first with index -1, and
        // each loaded language follows with its own list index.
        QCOMPARE(menu.size(), 2);
        QCOMPARE(menu[0].caption, QStringLiteral("English"));
        QCOMPARE(menu[0].index, -1);
        // The English entry carries 1033 in the menu, while choosing English stores 0 as the
        // locale.
        QCOMPARE(menu[0].locale, 1033);
        QCOMPARE(menu[0].flagName, QStringLiteral("_1033"));
        QVERIFY(!menu[0].current);
        QCOMPARE(menu[1].index, 0);
        QCOMPARE(menu[1].flagName, QStringLiteral("_2052"));
        QCOMPARE(menu[1].caption, LocaleIds::displayName(2052));
        QVERIFY(menu[1].current);
    }

    void firstStartElsewhereStaysEnglish() {
        TIniSys sys;
        TLocalizer loc(&sys);
        loc.setFileName(langFile());
        // German is not in the freshly written file, which holds 2052 alone, so the system default
        // finds no match and English stays.
        loc.setSystemDefault([] { return 1031; });
        loc.buildMenu();
        loc.selectByLocale(-1);
        QCOMPARE(loc.activeIndex(), -1);
        QCOMPARE(sys.SystemLocale(), 0);
        QCOMPARE(TResourceStrings::instance().activeLocale(), 0);
        QCOMPARE(resStr(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("Restart "));
        QCOMPARE(loc.hint(), QStringLiteral("English (Original translation)"));
        // The next start, with the stored 0, stays English too.
        loc.selectByLocale(sys.SystemLocale());
        QCOMPARE(loc.activeIndex(), -1);
        QVERIFY(loc.menuEntries()[0].current);
    }

    void choosingEnglishRestoresBuiltinTexts() {
        TIniSys sys;
        TLocalizer loc(&sys);
        loc.setFileName(langFile());
        loc.buildMenu();
        // Chinese has to be active first, or the return to English would have nothing to undo.
        loc.selectByLocale(2052);
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏Log"));
        QSignalSpy changed(&TResourceStrings::instance(), &TResourceStrings::changed);
        loc.selectByIndex(-1);
        QCOMPARE(changed.count(), 1);
        for (const QString &name : TResourceStrings::instance().names())
            QCOMPARE(resStr(name), TResourceStrings::instance().builtin(name));
        QCOMPARE(loc.hint(), QStringLiteral("English (Original translation)"));
        QCOMPARE(sys.SystemLocale(), 0);
    }

    void selectionByIndexClamps_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("active");
        QTest::addColumn<int>("locale");
        // With two languages in the file the valid indexes run from -1 to 1: -5 is raised to -1
        // and 9 is lowered to 1.
        QTest::newRow("below -1") << -5 << -1 << 0;
        QTest::newRow("English") << -1 << -1 << 0;
        QTest::newRow("first") << 0 << 0 << 1031;
        QTest::newRow("last") << 1 << 1 << 2052;
        QTest::newRow("beyond the last") << 9 << 1 << 2052;
    }
    void selectionByIndexClamps() {
        QFETCH(int, index);
        QFETCH(int, active);
        QFETCH(int, locale);
        TLanguage de(1031);
        de.setText(QStringLiteral("resCptcxButtonRestart"), QStringLiteral("Neustart"));
        writeLanguages({de, builtinLanguageTable().languages[0]});
        TIniSys sys;
        TLocalizer loc(&sys);
        loc.setFileName(langFile());
        loc.buildMenu();
        loc.selectByIndex(index);
        QCOMPARE(loc.activeIndex(), active);
        QCOMPARE(loc.activeLocale(), locale);
        QCOMPARE(sys.SystemLocale(), locale);
        QCOMPARE(TResourceStrings::instance().activeLocale(), locale);
        // The mark follows the clamped index, so for 9 the entry with index 1 is the current one.
        for (const TLanguageMenuEntry &e : loc.menuEntries()) QCOMPARE(e.current, e.index == active);
    }

    void selectionByLocale_data() {
        QTest::addColumn<int>("locale");
        QTest::addColumn<int>("active");
        QTest::newRow("German") << 1031 << 0;
        QTest::newRow("Chinese") << 2052 << 1;
        // A locale is not clamped as an index is: 1049 has no entry, so the selection falls back
        // to -1.
        QTest::newRow("not in the file") << 1049 << -1;
        QTest::newRow("none stored") << 0 << -1;
    }
    void selectionByLocale() {
        QFETCH(int, locale);
        QFETCH(int, active);
        // The German entry has no texts at all; the match is made by locale number alone.
        writeLanguages({TLanguage(1031), builtinLanguageTable().languages[0]});
        TLocalizer loc;
        loc.setFileName(langFile());
        loc.buildMenu();
        loc.selectByLocale(locale);
        QCOMPARE(loc.activeIndex(), active);
    }

    void missingNamesAreCompletedWithEnglish() {
        TLanguage de(1031);
        de.setText(QStringLiteral("resCptcxButtonRestart"), QStringLiteral("Neustart"));
        // A line break inside a text has to survive both the writing by the test and the later
        // save by the localizer.
        de.setText(QStringLiteral("resCptMultiRegistersend"), QStringLiteral("Zeile eins\nZeile zwei"));
        writeLanguages({de});
        TLocalizer loc;
        loc.setFileName(langFile());
        loc.buildMenu();
        loc.selectByLocale(1031);

        QCOMPARE(resStr(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("Neustart"));
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("Hide Log"));
        const TLanguage &held = loc.languages()[0];
        QCOMPARE(held.count(), TResourceStrings::instance().names().size());
        // This name is completed with the display name of the language's own locale, not with an
        // English text.
        QCOMPARE(held.text(QStringLiteral("_Translator")), LocaleIds::displayName(1031));

        // At close the file holds the added names with their English texts.
        QVERIFY(loc.saveFile());
        const TLanguageTable back = readBack();
        QCOMPARE(back.languages.size(), 1);
        QCOMPARE(back.languages[0].count(), held.count());
        QCOMPARE(back.languages[0].text(QStringLiteral("resCptActionShowLog")), QStringLiteral("Hide Log"));
        QCOMPARE(back.languages[0].text(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("Neustart"));
        QCOMPARE(back.languages[0].text(QStringLiteral("resCptMultiRegistersend")), QStringLiteral("Zeile eins\nZeile zwei"));
        QCOMPARE(back.custom.names(), TResourceStrings::instance().names());
    }

    void handEditsCountAtTheNextSelection() {
        TLocalizer loc;
        loc.setFileName(langFile());
        loc.buildMenu();
        loc.selectByLocale(2052);
        TLanguage zh = builtinLanguageTable().languages[0];
        zh.setText(QStringLiteral("resCptActionShowLog"), QStringLiteral("隐藏日志"));
        writeLanguages({zh});
        // Index 0 is already active, yet the selection reads the file again, which is how the
        // edited text gets in.
        loc.selectByIndex(0);
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏日志"));
    }

    void existingFileIsNotOverwritten() {
        // 1036 is not the built-in language, so a file rewritten from the built-in table would
        // show up as 2052 below.
        writeLanguages({TLanguage(1036)});
        TLocalizer loc;
        loc.setFileName(langFile());
        loc.buildMenu();
        QCOMPARE(loc.languages().size(), 1);
        QCOMPARE(loc.languages()[0].locale(), 1036);
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TstLocalizer)
#include "tst_localizer.moc"
