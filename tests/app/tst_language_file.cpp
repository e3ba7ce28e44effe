/*
 * Tests the language file from both ends, the code pages it may be written in, the built-in texts
 * and the locale numbers. A TLanguageTable holds languages by locale number and one custom
 * section; serialize() escapes its texts and turns it into UTF-16 bytes, and parse() reads those
 * back, along with UTF-8 and older code-page files. In the latter the number in a section's header
 * decides how its bytes are decoded, which ties the locale numbers to the codec. The built-in
 * table is checked for completeness and then sent through a file by write() and read().
 */
#include "app/builtin_language.h"
#include "app/language_file.h"
#include "app/locale_ids.h"
#include "base/resource_strings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Writes the low byte of each 16-bit unit first: 隐 is U+9690 and becomes 90 96. The length is
// passed with the mark so that exactly its two bytes are taken.
QByteArray utf16le(const QString &s, bool bom = true) {
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}
// The same with the high byte first, so 隐 becomes 96 90 behind the mark FE FF.
QByteArray utf16be(const QString &s) {
    QByteArray out("\xFE\xFF", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() >> 8));
        out.append(char(c.unicode() & 0xFF));
    }
    return out;
}
}  // namespace

class TstLanguageFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A line break is written as a blank, a backslash and an n. Backslashes that already stand
    // before an n get one more, so that reading can tell them from a break. The literals double
    // each backslash for C++: "a \\nb" is the six characters a, blank, backslash, n, b, less none
    // but counted without quotes.
    void escapeBothWays_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << QStringLiteral("隐藏Log") << QStringLiteral("隐藏Log");
        QTest::newRow("line break") << QStringLiteral("a\nb") << QStringLiteral("a \\nb");
        QTest::newRow("CR LF is one break") << QStringLiteral("a\r\nb") << QStringLiteral("a \\nb");
        QTest::newRow("trailing break") << QStringLiteral("都发送)\n") << QStringLiteral("都发送) \\n");
        QTest::newRow("backslash-n") << QStringLiteral("C:\\new") << QStringLiteral("C:\\\\new");
        // Written unchanged, this text would come back as a line break, since it already looks
        // like one; the second backslash prevents that.
        QTest::newRow("blank before backslash-n") << QStringLiteral("x \\n") << QStringLiteral("x \\\\n");
        // Only the one blank that belongs to the mark is taken off again, so the text's own blank
        // survives.
        QTest::newRow("blank then break") << QStringLiteral("a \nb") << QStringLiteral("a  \\nb");
        // Here the blank in the mark is needed: without it the text's backslash would touch the
        // mark's, and the pair would read as an escaped backslash before an n.
        QTest::newRow("backslash then break") << QStringLiteral("a\\\nb") << QStringLiteral("a\\ \\nb");
        // A run of backslashes grows by one, not to double its length: two become three, and
        // reading takes one away.
        QTest::newRow("two backslashes n") << QStringLiteral("\\\\n") << QStringLiteral("\\\\\\n");
        QTest::newRow("trailing blank") << QStringLiteral("Restart ") << QStringLiteral("Restart ");
        QTest::newRow("quotes inside") << QStringLiteral("say \"hi\"") << QStringLiteral("say \"hi\"");
    }
    void escapeBothWays() {
        QFETCH(QString, text);
        QFETCH(QString, written);
        QCOMPARE(LanguageFile::escape(text), written);
        // Escaping a CR LF loses the CR, so such a text comes back with LF alone; every other text
        // has to return exactly.
        QString expected = text;
        expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QCOMPARE(LanguageFile::unescape(written), expected);
    }

    void lineBreakSurvivesWriteAndRead() {
        TLanguageTable table;
        TLanguage zh(2052);
        zh.setText(QStringLiteral("resCptMultiRegistersend"), QStringLiteral("注册包发送方式(1.建立连接时 2.每次发送数据时 3.都发送)\n"));
        zh.setText(QStringLiteral("resCptcxButtonRestart"), QStringLiteral("重启"));
        table.languages << zh;
        // The blank at the end is part of the text. It survives the trimming of lines only because
        // the quotes enclose it.
        table.custom.setText(QStringLiteral("resCptcxButtonRestart"), QStringLiteral("Restart "));
        const QByteArray bytes = LanguageFile::serialize(table);

        // UTF-16 LE with BOM, CR LF, text in quotes, the break as blank-backslash-n.
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        // Skips the two bytes of the mark and halves the rest to get the number of 16-bit units.
        // The cast reads them in the machine's own byte order, so this presumes a little-endian
        // one.
        const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                                (bytes.size() - 2) / 2);
        QVERIFY(text.contains(QStringLiteral("resCptMultiRegistersend=\"注册包发送方式(1.建立连接时 2.每次发送数据时 3.都发送) \\n\"\r\n")));
        QVERIFY(text.endsWith(QStringLiteral("[Custom Resource Strings]\r\nresCptcxButtonRestart=\"Restart \"\r\n")));
        QVERIFY(text.startsWith(QStringLiteral("[2052]\r\n")));

        const TLanguageTable back = LanguageFile::parse(bytes);
        QCOMPARE(back.languages.size(), 1);
        QCOMPARE(back.languages[0].locale(), 2052);
        // Compares the order of the names too, not just which ones are there.
        QCOMPARE(back.languages[0].names(), zh.names());
        QCOMPARE(back.languages[0].text(QStringLiteral("resCptMultiRegistersend")), zh.text(QStringLiteral("resCptMultiRegistersend")));
        QCOMPARE(back.custom.text(QStringLiteral("resCptcxButtonRestart")), QStringLiteral("Restart "));
    }

    void readsUnicodeAndAnsi_data() {
        QTest::addColumn<QByteArray>("bytes");
        // All rows carry this same text, so one set of expectations serves every encoding. The
        // header matters for the GBK rows, as it is what points to code page 936.
        const QString text = QStringLiteral("[2052]\r\nresCptActionShowLog=\"隐藏Log\"\r\n_Translator=\"中文\"\r\n");
        QTest::newRow("UTF-16 LE") << utf16le(text);
        QTest::newRow("UTF-16 BE") << utf16be(text);
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        // GBK bytes of 隐藏 and 中文, as code page 936 has them.
        QTest::newRow("GBK") << QByteArray("[2052]\r\nresCptActionShowLog=\"\xD2\xFE\xB2\xD8Log\"\r\n_Translator=\"\xD6\xD0\xCE\xC4\"\r\n");
        // The last line has no line end and must still be read.
        QTest::newRow("GBK, LF only") << QByteArray("[2052]\nresCptActionShowLog=\"\xD2\xFE\xB2\xD8Log\"\n_Translator=\"\xD6\xD0\xCE\xC4\"");
    }
    void readsUnicodeAndAnsi() {
        QFETCH(QByteArray, bytes);
        const TLanguageTable t = LanguageFile::parse(bytes);
        QCOMPARE(t.languages.size(), 1);
        QCOMPARE(t.languages[0].text(QStringLiteral("resCptActionShowLog")), QStringLiteral("隐藏Log"));
        QCOMPARE(t.languages[0].text(QStringLiteral("_Translator")), QStringLiteral("中文"));
    }

    void ansiSectionsUseTheirOwnCodePage() {
        // Big5 for 1028 (繁體), GBK for 2052 (中文), the custom section as UTF-8.
        const QByteArray bytes("[1028]\r\nname=\"\xC1\x63\xC5\xE9\"\r\n[2052]\r\nname=\"\xD6\xD0\xCE\xC4\"\r\n"
                               "[Custom Resource Strings]\r\nname=\"caf\xC3\xA9\"\r\n");
        // Sections have to be told apart in the raw bytes, before decoding, because the code page
        // changes with the header. That works as the second byte of a Big5 or GBK character is
        // never a line end, a quote or an opening digit. The custom section has no locale number
        // to go by, and its C3 A9 is read as UTF-8.
        const TLanguageTable t = LanguageFile::parse(bytes);
        QCOMPARE(t.languages.size(), 2);
        QCOMPARE(t.languages[0].text(QStringLiteral("name")), QStringLiteral("繁體"));
        QCOMPARE(t.languages[1].text(QStringLiteral("name")), QStringLiteral("中文"));
        QCOMPARE(t.custom.text(QStringLiteral("name")), QStringLiteral("café"));
    }

    void codecRoundTrip() {
        QVERIFY(AnsiCodec::isSupported(936));
        bool ok = false;
        QCOMPARE(AnsiCodec::encode(QStringLiteral("电流"), 936, &ok), QByteArray("\xB5\xE7\xC1\xF7"));
        QVERIFY(ok);
        QCOMPARE(AnsiCodec::decode("\xB5\xE7\xC1\xF7", 936, &ok), QStringLiteral("电流"));
        QVERIFY(ok);
        // A cut-off double-byte character is marked, not dropped silently.
        QCOMPARE(AnsiCodec::decode("ab\xB5", 936, &ok), QStringLiteral("ab\uFFFD"));
        QVERIFY(!ok);
        // A character the code page lacks is left out, with no mark in its place, so the flag is
        // the only sign that the result is incomplete. Decoding differs: there the damage shows in
        // the text as well.
        QCOMPARE(AnsiCodec::encode(QStringLiteral("a中b"), 1252, &ok), QByteArray("ab"));
        QVERIFY(!ok);
    }

    void oddLinesAndSections() {
        // Names before any section, and those under a header that is not a number, are dropped; so
        // is a line without a name. Blanks around name and value are trimmed. When a name comes
        // twice, the first text stays, and a second [2052] adds to the first instead of replacing
        // it or making another language.
        const QByteArray bytes("; remark\r\nname=\"before any section\"\r\n[English]\r\nname=\"not a locale\"\r\n"
                               "[2052]\r\n  spaced  =  \"x\"  \r\nnoquotes=abc\r\nshort=\"\r\nempty=\r\n=\"no name\"\r\n"
                               "spaced=\"second wins not\"\r\n[2052]\r\nlater=\"merged\"\r\n");
        const TLanguageTable t = LanguageFile::parse(bytes);
        QCOMPARE(t.languages.size(), 1);
        const TLanguage &zh = t.languages[0];
        // Names keep the order in which they first appeared, so the one from the repeated section
        // comes last.
        QCOMPARE(zh.names(), (QStringList{QStringLiteral("spaced"), QStringLiteral("noquotes"), QStringLiteral("short"),
                                          QStringLiteral("empty"), QStringLiteral("later")}));
        QCOMPARE(zh.text(QStringLiteral("spaced")), QStringLiteral("x"));
        // The first and last characters are taken as the quotes, whatever they are.
        QCOMPARE(zh.text(QStringLiteral("noquotes")), QStringLiteral("b"));
        // A single quote is too short to have both a first and a last character to take off, so
        // the text is empty.
        QCOMPARE(zh.text(QStringLiteral("short")), QString());
        QCOMPARE(zh.text(QStringLiteral("empty")), QString());
    }

    void builtinTable() {
        const TLanguageTable t = builtinLanguageTable();
        QCOMPARE(t.languages.size(), 1);
        const TLanguage &zh = t.languages[0];
        QCOMPARE(zh.locale(), 2052);
        // The designed 174 entries and one for each text we added beyond the 167 designed names.
        const TResourceStrings &reg = TResourceStrings::instance();
        QVERIFY(reg.names().size() >= 167);
        // Grows with the registry: with 170 registered names, 174 + 170 - 167 = 177 texts are
        // expected. A newly registered text therefore needs a Chinese entry as well.
        QCOMPARE(zh.count(), 174 + int(reg.names().size()) - 167);
        // Every registered text, ours included, has its Chinese text.
        for (const QString &name : reg.names()) QVERIFY2(zh.contains(name), qPrintable(name));
        // The 174 - 167 = 7 names that have a Chinese text but are not registered. Registering one
        // of them makes the loop below fail, and it then has to leave this list.
        const QStringList extras{QStringLiteral("resCptcxCateAPNParams"), QStringLiteral("resCptcxCateOther"),
                                 QStringLiteral("resCptcxCateRemoteParam"), QStringLiteral("resCptcxCateWAN"),
                                 QStringLiteral("resCptcxCateWIFIParam"), QStringLiteral("resCptcxLabelTime"),
                                 QStringLiteral("resPortBeOccupied")};
        QCOMPARE(zh.count(), reg.names().size() + extras.size());
        for (const QString &name : extras) {
            QVERIFY2(zh.contains(name), qPrintable(name));
            QVERIFY(!reg.contains(name));
        }
        // An entry with an empty text would pass contains(), so the texts are looked at
        // separately.
        for (const QString &name : zh.names()) QVERIFY2(!zh.text(name).isEmpty(), qPrintable(name));

        // The custom section: every registered name with its English text, in order.
        QCOMPARE(t.custom.names(), reg.names());
        for (const QString &name : reg.names()) QCOMPARE(t.custom.text(name), reg.builtin(name));
    }

    void builtinTellingRows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("chinese");
        QTest::newRow("_Translator") << "_Translator" << QStringLiteral("中文(简体，中国)");
        QTest::newRow("cloud button") << "resCptcxButtonCloud" << QStringLiteral("ZEQ云");
        QTest::newRow("cloud form") << "resCptFormCloud" << QStringLiteral("ZEQ云");
        QTest::newRow("identity") << "resCptMultiIdentity" << QStringLiteral("注册包(1.ZEQ云2.MAC 3.自定义 4.关闭)");
        QTest::newRow("identity IMEI") << "resCptMultiIdentityIMEI" << QStringLiteral("注册包(1.ZEQ云2.IMEI 3.自定义 4.关闭)");
        // The texts are crossed on purpose of the check: the one under ShowLog says "hide log" and
        // the one under HideLog says "show log". Swapping them to suit the names fails both rows.
        QTest::newRow("show log") << "resCptActionShowLog" << QStringLiteral("隐藏Log");
        QTest::newRow("hide log") << "resCptActionHideLog" << QStringLiteral("显示Log");
        QTest::newRow("tab 1") << "resCptActionTab1" << QStringLiteral("切换到“IO控制”");
        QTest::newRow("restart") << "resCptcxButtonRestart" << QStringLiteral("重启");
        QTest::newRow("meter E2") << "resCptAb120MeterE2" << QStringLiteral("电流(mA)");
        QTest::newRow("page no") << "resCptcxLabelNo" << QStringLiteral("第");
        QTest::newRow("page") << "resCptcxlabelPage" << QStringLiteral("页");
        // The line break at the end belongs to the text and has to stay, both here and through the
        // file.
        QTest::newRow("register send") << "resCptMultiRegistersend"
                                       << QStringLiteral("注册包发送方式(1.建立连接时 2.每次发送数据时 3.都发送)\n");
        QTest::newRow("condition 0") << "resFrameConditionItems0" << QStringLiteral("DO正向跟随DI的状态");
        QTest::newRow("port occupied") << "resPortIsOccupied" << QStringLiteral("端口被占用");
        QTest::newRow("update step") << "resUpStep" << QStringLiteral("【升级步骤】");
        QTest::newRow("select title") << "resCptFrmSelect" << QStringLiteral("选择产品型号");
        QTest::newRow("transducer") << "resCptLabelTransducer" << QStringLiteral("传感器配件");
    }
    void builtinTellingRows() {
        QFETCH(QString, name);
        QFETCH(QString, chinese);
        QCOMPARE(builtinLanguageTable().languages[0].text(name), chinese);
    }

    // Texts are compared exactly after the trip, so a built-in text has to use LF alone for its
    // breaks; a CR LF would come back as LF and fail.
    void builtinTableSurvivesTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Language.ini"));
        QVERIFY(LanguageFile::write(path, builtinLanguageTable()));
        TLanguageTable back;
        QVERIFY(LanguageFile::read(path, &back));
        const TLanguageTable orig = builtinLanguageTable();
        QCOMPARE(back.languages.size(), 1);
        QCOMPARE(back.languages[0].names(), orig.languages[0].names());
        for (const QString &name : orig.languages[0].names())
            QCOMPARE(back.languages[0].text(name), orig.languages[0].text(name));
        QCOMPARE(back.custom.names(), orig.custom.names());
        for (const QString &name : orig.custom.names()) QCOMPARE(back.custom.text(name), orig.custom.text(name));
        TLanguageTable missing;
        // A missing file is reported by the result, not passed off as an empty table.
        QVERIFY(!LanguageFile::read(dir.filePath(QStringLiteral("none.ini")), &missing));
    }

    void localeNumbers_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lcid");
        // These are Windows locale numbers, the country variant times 1024 plus the language:
        // Chinese is 4, so 2 * 1024 + 4 = 2052 for China, 1028 for Taiwan and 4100 for Singapore.
        QTest::newRow("zh_CN") << "zh_CN" << 2052;
        QTest::newRow("zh_TW") << "zh_TW" << 1028;
        QTest::newRow("zh_SG") << "zh_SG" << 4100;
        QTest::newRow("en_US") << "en_US" << 1033;
        QTest::newRow("en_GB") << "en_GB" << 2057;
        // A country without a number of its own here takes the main one of its language, 1033 for
        // English; the neutral "C" locale ends there too.
        QTest::newRow("en_IE falls to English") << "en_IE" << 1033;
        QTest::newRow("de_DE") << "de_DE" << 1031;
        QTest::newRow("fr_FR") << "fr_FR" << 1036;
        QTest::newRow("ru_RU") << "ru_RU" << 1049;
        QTest::newRow("pt_PT") << "pt_PT" << 2070;
        QTest::newRow("es_ES") << "es_ES" << 3082;
        QTest::newRow("C") << "C" << 1033;
    }
    void localeNumbers() {
        QFETCH(QString, name);
        QFETCH(int, lcid);
        QCOMPARE(LocaleIds::fromQLocale(QLocale(name)), lcid);
    }

    void codePagesAndNames() {
        QCOMPARE(LocaleIds::ansiCodePage(2052), 936);
        QCOMPARE(LocaleIds::ansiCodePage(1028), 950);
        QCOMPARE(LocaleIds::ansiCodePage(1049), 1251);
        // 0 means that no code page is known for the number, and the display name of such a locale
        // is the number itself.
        QCOMPARE(LocaleIds::ansiCodePage(9999), 0);
        QVERIFY(LocaleIds::displayName(2052).contains(QStringLiteral("中")));
        QCOMPARE(LocaleIds::displayName(9999), QStringLiteral("9999"));
    }
};

QTEST_GUILESS_MAIN(TstLanguageFile)
#include "tst_language_file.moc"
