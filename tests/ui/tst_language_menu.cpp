/*
 * Checks that a TLanguageMenu mirrors its TLocalizer in the picture, check mark and bold font of
 * its entries, and that triggering an entry switches the texts. The tests set up the localizer
 * first (file name, then buildMenu) and bind a QMenu to it. Two of them then switch language
 * through the QAction objects, as a click would, and read the result from the resource strings,
 * the stored locale and Qt's own translated texts.
 */
#include "app/builtin_language.h"
#include "app/ini_settings.h"
#include "app/language_file.h"
#include "app/language_qt_translations.h"
#include "app/localizer.h"
#include "base/resource_strings.h"
#include "ui/language_menu.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A localizer on an empty language file, started in English.
struct EnglishStart {
    // Declaration order matters: members are destroyed in reverse, so the localizer goes before
    // the sys it was given, and the directory goes last.
    QTemporaryDir dir;
    TIniSys sys;
    TLocalizer loc{&sys};

    EnglishStart() {
        loc.setFileName(dir.filePath(QStringLiteral("Language.ini")));
        // A fixed answer in place of the machine's own locale, so the tests start the same
        // everywhere.
        loc.setSystemDefault([] { return 1033; });
        loc.buildMenu();
        loc.selectByLocale(-1);
    }
};

}  // namespace

class TstLanguageMenu : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsTheLocalizer() {
        EnglishStart start;
        TIniSys &sys = start.sys;
        TLocalizer &loc = start.loc;

        QMenu menu;
        TLanguageMenu binding(&loc, &menu);
        QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("English"));
        QVERIFY(actions[0]->isChecked());
        QVERIFY(actions[0]->font().bold());
        QCOMPARE(actions[0]->font().family(), QStringLiteral("Tahoma"));
        QVERIFY(!actions[0]->icon().isNull());
        QVERIFY(!actions[1]->icon().isNull());
        QVERIFY(!actions[1]->font().bold());

        // Choosing the Chinese entry switches the texts and moves the bold mark.
        actions[1]->trigger();
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏Log"));
        QCOMPARE(sys.SystemLocale(), 2052);
        // Read again, since the pointers taken before the switch need not be the menu's present
        // entries.
        actions = menu.actions();
        QCOMPARE(actions.size(), 2);
        QVERIFY(!actions[0]->isChecked());
        QVERIFY(!actions[0]->font().bold());
        QVERIFY(actions[1]->isChecked());
        QVERIFY(actions[1]->font().bold());
        QVERIFY(!QGuiApplication::overrideCursor());

        actions[0]->trigger();
        QCOMPARE(resStr(QStringLiteral("resCptActionShowLog")), QStringLiteral("Hide Log"));
        // Back in English the stored locale is 0, not the 1033 that the system default reports.
        QCOMPARE(sys.SystemLocale(), 0);
        // No event loop runs here, so objects released with deleteLater are destroyed by hand; the
        // menu must still hold two entries afterwards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(menu.actions().size(), 2);
    }

    // Qt's own buttons and file dialogs follow the chosen language.
    void qtTextsFollowTheLanguage() {
        EnglishStart start;
        TLocalizer &loc = start.loc;
        QMenu menu;
        TLanguageMenu binding(&loc, &menu);
        // Builds a new box on each call, so the text is looked up with the translator installed at
        // that moment. Dropping the ampersand makes "&Cancel" compare equal to "Cancel".
        const auto cancelText = [] {
            QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            return box.button(QDialogButtonBox::Cancel)->text().remove(u'&');
        };
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Look in:"));

        menu.actions()[1]->trigger();
        QVERIFY2(loc.qtTranslations().installedFile().endsWith(QLatin1String("qt_zh_CN.qm")),
                 qPrintable(loc.qtTranslations().installedFile()));
        // Compares the start alone, as a translation may carry its mnemonic in brackets after the
        // word.
        QVERIFY2(cancelText().startsWith(QStringLiteral("取消")), qPrintable(cancelText()));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("查找范围："));

        menu.actions()[0]->trigger();
        QCOMPARE(loc.qtTranslations().installedFile(), QString());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }

    // The file holds the single language 1041, which becomes the second entry.
    void languageWithoutFlagHasNoPicture() {
        QTemporaryDir dir;
        TLanguageTable t;
        t.languages << TLanguage(1041);
        t.custom = customResourceStrings();
        const QString path = dir.filePath(QStringLiteral("Language.ini"));
        QVERIFY(LanguageFile::write(path, t));
        TLocalizer loc;
        loc.setFileName(path);
        loc.buildMenu();
        QMenu menu;
        TLanguageMenu binding(&loc, &menu);
        QCOMPARE(menu.actions().size(), 2);
        QVERIFY(menu.actions()[1]->icon().isNull());
    }
};

QTEST_MAIN(TstLanguageMenu)
#include "tst_language_menu.moc"
