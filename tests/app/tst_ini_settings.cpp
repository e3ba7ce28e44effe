/*
 * Tests the start-up settings against real files in a temporary folder: where they live, how
 * damaged input is read, what a save writes, and what a failed save leaves alone. The values are
 * spread over three global objects, iniOpt(), iniSys() and processState(), which a load fills and
 * a save reads back. Most tests therefore write bytes, load, look at the globals, save, and look
 * at the bytes again. As the globals outlive a test, init() has to reset them before the next one,
 * and initTestCase() has to redirect the paths before anything is loaded. The property store and
 * the removal of leftover save files are tested beside them.
 */
#include "app/app_paths.h"
#include "app/ini_file.h"
#include "app/ini_settings.h"
#include "app/property_store.h"
#include "app/stale_save_files.h"
#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A missing file and an empty one both give an empty array, so a comparison with real content
// fails for either.
QByteArray readFile(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY returns from the function it stands in, so a failed open is recorded as a failure but
// leaves only this helper, and the calling test goes on. Truncate matters when a longer file was
// there before: its tail would otherwise follow the new data.
void writeFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}
}  // namespace

// Qt Test runs the slots in the order they are declared, with init() before each test and again
// before each data row. A slot ending in _data supplies the rows for the slot of the same name.
// m_dir lives as long as the test object and takes its files with it.
class TstIniSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Built from m_dir and not from TAppPaths, so pathsFollowTheConfigDir() compares two
    // separately derived paths.
    QString cfg() const { return m_dir.filePath(QStringLiteral("Cfg.ini")); }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // loadStartupSettings() and saveExitSettings() take no path; this variable is what makes
        // them work on the same file as cfg().
        qputenv("ZEQIO_CONFIG_DIR", m_dir.path().toUtf8());
    }
    void init() {
        // The result is ignored because the file is often not there. This removes files only, so a
        // test that puts a folder at this path has to clear it away itself.
        QFile::remove(cfg());
        processState().reset();
        // The stream switch is separate from the option record, and a save writes it, so resetting
        // iniOpt() alone would let one test's switch reach the next test's file.
        setStreamSwitch(true);
        iniOpt() = TIniOpt();
        iniSys() = TIniSys();
    }

    void pathsFollowTheConfigDir() {
        QCOMPARE(TAppPaths::cfgIniPath(), cfg());
        QCOMPARE(TAppPaths::languageIniPath(), m_dir.filePath(QStringLiteral("Language.ini")));
        QCOMPARE(TAppPaths::propertyStorePath(), m_dir.filePath(QStringLiteral("ZeqIO")));
        // An executable folder that cannot take files gives way to the fallback.
        QCOMPARE(TAppPaths::chooseDir(m_dir.path(), QStringLiteral("/fallback")), m_dir.path());
        // A folder that does not exist counts as one that cannot take files; it is not created.
        QCOMPARE(TAppPaths::chooseDir(m_dir.filePath(QStringLiteral("missing")), QStringLiteral("/fallback")),
                 QStringLiteral("/fallback"));
        // An installed copy writes into no folder of the package, even as root (the tests' user in CI).
        for (const char *system : {"/usr/bin", "/usr/local/bin", "/bin"})
            QCOMPARE(TAppPaths::chooseDir(QLatin1String(system), QStringLiteral("/fallback")), QStringLiteral("/fallback"));
        // The comparison has to end at a folder boundary: "/usrx" starts with "/usr" but does not
        // lie in it.
        QVERIFY(!TAppPaths::isSystemFolder(QStringLiteral("/usrx")));
    }

    // With no file, a load still assigns every default and does not leave alone what memory held.
    // The two values set first differ from the defaults, so finding 0 and false afterwards proves
    // the assignment.
    void startWithoutCfgIni() {
        processState().setProductKind(13);  // must fall back to the default
        processState().IsEletric1 = true;
        loadStartupSettings();
        const TProcessState &ps = processState();
        QCOMPARE(ps.currentDevId(), 0);
        QCOMPARE(ps.productKind(), 0);
        QCOMPARE(ps.tcpServerPort(), quint16(28899));
        QVERIFY(ps.IsVoltage1 && ps.IsVoltage2);
        QVERIFY(!ps.IsEletric1 && !ps.IsEletric2);
        QCOMPARE(iniOpt().ATUartSendIntervalMs(), 1200);
        QCOMPARE(iniOpt().ATUdpSendIntervalMs(), 1000);
        QCOMPARE(iniOpt().ATMaxReSendNum(), 3);
        QVERIFY(iniOpt().ATWaitModuleRespond());
        QVERIFY(iniOpt().ATShowStream());
        QCOMPARE(iniOpt().CloudUserName(), QString());
        QCOMPARE(iniSys().SystemLocale(), -1);
        QCOMPARE(iniSys().SystemLogShow(), 0);

        // Compared byte for byte, so the LF line ends and the single blank line ahead of each
        // later section count as well. SelectType is filled from productKind() and NETPort from
        // tcpServerPort().
        QVERIFY(saveExitSettings());
        // System first (it is saved first), then the option record in table
        // order, without WaitModuleRespond.
        QCOMPARE(readFile(cfg()), QByteArray("[System]\nLocale=-1\nLogShow=0\n"
                                             "\n[AT]\nATUartSendIntervalMs=1200\nATUdpSendIntervalMs=1000\n"
                                             "ATMaxReSendNum=3\nShowStream=1\n"
                                             "\n[Device]\nDevId=0\nIsEletric1=0\nIsEletric2=0\nIsVoltage1=1\nIsVoltage2=1\n"
                                             "\n[Cloud]\nUserName=\n"
                                             "\n[Select]\nSelectType=0\n"
                                             "\n[NET]\nNETPort=28899\n"));
    }

    // Each value chosen here differs from its default, so a key that was lost in the save or the
    // load shows up as a default.
    void valuesRoundTrip() {
        TProcessState &ps = processState();
        ps.setCurrentDevId(17);
        ps.setProductKind(14);
        ps.setTcpServerPort(502);
        ps.IsEletric1 = ps.IsEletric2 = true;
        ps.IsVoltage1 = ps.IsVoltage2 = false;
        // The save writes UTF-8 while the locale set below, 2052, stands for a GBK system. The
        // name comes back whole only if valid UTF-8 is recognised before the locale's code page is
        // considered.
        iniOpt().setCloudUserName(QStringLiteral("张三 user"));
        iniOpt().setATMaxReSendNum(7);
        iniSys().setSystemLocale(2052);
        iniSys().setSystemLogShow(1);
        QVERIFY(saveExitSettings());

        // Memory is wiped between save and load, so what is compared below can have come only from
        // the file.
        ps.reset();
        iniOpt() = TIniOpt();
        iniSys() = TIniSys();
        loadStartupSettings();
        QCOMPARE(ps.currentDevId(), 17);
        QCOMPARE(ps.productKind(), 14);
        QCOMPARE(ps.tcpServerPort(), quint16(502));
        QVERIFY(ps.IsEletric1 && ps.IsEletric2 && !ps.IsVoltage1 && !ps.IsVoltage2);
        QCOMPARE(iniOpt().CloudUserName(), QStringLiteral("张三 user"));
        QCOMPARE(iniOpt().ATMaxReSendNum(), 7);
        QCOMPARE(iniSys().SystemLocale(), 2052);
        QCOMPARE(iniSys().SystemLogShow(), 1);
    }

    void netPortIsSixteenBits_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("port");
        // A number that fits 32 bits is accepted and then cut to its low 16: 70000 - 65536 = 4464,
        // and 65536 leaves 0.
        QTest::newRow("70000") << QByteArray("70000") << 4464;
        QTest::newRow("65536") << QByteArray("65536") << 0;
        // All sixteen low bits of -1 are set, which gives 65535.
        QTest::newRow("-1") << QByteArray("-1") << 65535;
        QTest::newRow("502") << QByteArray("502") << 502;
        // Text that is no number gives the default port, not 0.
        QTest::newRow("not a number") << QByteArray("port") << 28899;
    }
    void netPortIsSixteenBits() {
        QFETCH(QByteArray, stored);
        QFETCH(int, port);
        writeFile(cfg(), "[NET]\nNETPort=" + stored + "\n");
        iniOpt().LoadFromFile(cfg());
        QCOMPARE(int(processState().tcpServerPort()), port);
        // The save replaces the stored text with the port in use, so a file that said 70000 says
        // 4464 afterwards.
        QVERIFY(iniOpt().SaveToFile(cfg()));
        QCOMPARE(TIniFile(cfg()).readString(QStringLiteral("NET"), QStringLiteral("NETPort")), QString::number(port));
    }

    // The whole value has to be an integer: "12abc" is not read as 12, nor "1.5" as 1.
    void nonNumbersReadAsDefaults_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("letters") << QByteArray("abc");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("trailing letters") << QByteArray("12abc");
        QTest::newRow("fraction") << QByteArray("1.5");
        // Unlike 70000 for the port, this does not fit a 32-bit integer at all, so it is refused
        // and not cut down.
        QTest::newRow("beyond 32 bits") << QByteArray("99999999999");
    }
    void nonNumbersReadAsDefaults() {
        QFETCH(QByteArray, value);
        // 99 is not the default, so the 0 expected below shows that the bad value was replaced by
        // the default and not just passed over.
        processState().setCurrentDevId(99);
        // The same bad text goes under keys that default to true (ShowStream, IsVoltage1) and to
        // false (IsEletric1). A reader that turned bad text into plain false would fail on the
        // first two.
        writeFile(cfg(), "[AT]\nATUartSendIntervalMs=" + value + "\nShowStream=" + value + "\n[Device]\nDevId=" + value +
                             "\nIsVoltage1=" + value + "\nIsEletric1=" + value + "\n[Select]\nSelectType=" + value +
                             "\n[System]\nLocale=" + value + "\n");
        iniOpt().LoadFromFile(cfg());
        iniSys().LoadFromFile(cfg());
        QCOMPARE(iniOpt().ATUartSendIntervalMs(), 1200);
        QVERIFY(iniOpt().ATShowStream());
        QCOMPARE(processState().currentDevId(), 0);
        QVERIFY(processState().IsVoltage1);
        QVERIFY(!processState().IsEletric1);
        QCOMPARE(processState().productKind(), 0);
        QCOMPARE(iniSys().SystemLocale(), -1);
    }

    void booleansAreAnyNonZeroInteger() {
        // Section and key names are matched without regard to case, so [device], isEletric1 and
        // [at] all find their values. IsVoltage2 is left out on purpose and has to keep its
        // default of true.
        writeFile(cfg(), "[device]\nisEletric1=2\nIsEletric2=-1\nIsVoltage1=0\n[at]\nWaitModuleRespond=0\n");
        iniOpt().LoadFromFile(cfg());
        QVERIFY(processState().IsEletric1);
        QVERIFY(processState().IsEletric2);
        QVERIFY(!processState().IsVoltage1);
        QVERIFY(processState().IsVoltage2);
        QVERIFY(!iniOpt().ATWaitModuleRespond());
        QVERIFY(iniOpt().SaveToFile(cfg()));
        const TIniFile ini(cfg());
        // Written as 1 and 0, into the keys as the file spells them.
        QCOMPARE(ini.readString(QStringLiteral("Device"), QStringLiteral("IsEletric1")), QStringLiteral("1"));
        // first() works because a save keeps the keys in file order and changes values in place;
        // isEletric1 was the first key written above.
        QCOMPARE(ini.keys(QStringLiteral("Device")).first(), QStringLiteral("isEletric1"));
        // Read, never written: it stays as it was.
        QCOMPARE(ini.readString(QStringLiteral("AT"), QStringLiteral("WaitModuleRespond")), QStringLiteral("0"));
    }

    // A load puts the file's value into the option record but leaves streamSwitch() alone, and a
    // save writes the switch and not the record. So the 0 read here is saved as 1, and turns into
    // 0 again only after the switch itself is turned off.
    void showStreamFollowsTheSwitchNotTheFile() {
        writeFile(cfg(), "[AT]\nShowStream=0\n");
        loadStartupSettings();
        QVERIFY(!iniOpt().ATShowStream());
        QVERIFY(streamSwitch());
        QVERIFY(saveExitSettings());
        QCOMPARE(TIniFile(cfg()).readString(QStringLiteral("AT"), QStringLiteral("ShowStream")), QStringLiteral("1"));
        setStreamSwitch(false);
        QVERIFY(saveExitSettings());
        QCOMPARE(TIniFile(cfg()).readString(QStringLiteral("AT"), QStringLiteral("ShowStream")), QStringLiteral("0"));
    }

    // Every sound line is read, whatever stands before it; the next save keeps
    // what was read instead of writing defaults over it.
    void everySoundLineIsRead_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("user");
        // The damage goes between head and tail in most rows: DevId=5 shows that what stands
        // before it was read, and NETPort=1234 that reading went on behind it.
        const QByteArray head = "[Device]\nDevId=5\nIsEletric1=1\n";
        const QByteArray tail = "[Select]\nSelectType=12\n[NET]\nNETPort=1234\n";
        QTest::newRow("zeros between") << head + QByteArray(64, '\0') + "\n[Cloud]\nUserName=li\n" + tail << 12 << "li";
        // A carriage return alone ends a line, so the name is "li" and the rest up to the CR LF is
        // a stray line of its own.
        QTest::newRow("lone carriage return") << head + "[Cloud]\nUserName=li\r\"[28]\r\n" + tail << 12 << "li";
        // Zeros inside a line make its value unsound, so it is dropped whole: the name becomes the
        // empty default, not "ab".
        QTest::newRow("torn line") << head + "[Cloud]\nUserName=ab" + QByteArray(3, '\0') + "\n" + tail << 12 << "";
        // E5 BC is the start of a three-byte UTF-8 character without its end. As the bytes are not
        // valid UTF-8, the code page of locale 1033 is used, where each byte is a character by
        // itself.
        QTest::newRow("cut multi-byte, western locale") << "[System]\nLocale=1033\n" + head + "[Cloud]\nUserName=\xE5\xBC\n" + tail << 12 << "\u00E5\u00BC";
        QTest::newRow("GBK user name") << "[System]\r\nLocale=2052\r\n" + head + "[Cloud]\r\nUserName=\xD5\xC5\xC8\xFD\r\n" + tail
                                       << 12 << "张三";
        // The locale stands behind the name it is needed for, so it has to be found before the
        // name is decoded.
        QTest::newRow("GBK, locale named after it") << head + "[Cloud]\nUserName=\xD5\xC5\xC8\xFD\n" + tail +
                                                           "[System]\nLocale=2052\n"
                                                    << 12 << "张三";
        // The bytes in front of the bracket keep this line from being a section header, so
        // SelectType=13 is not under [Select] and the kind stays 0. The intact [NET] header brings
        // reading back.
        QTest::newRow("garbage before a section") << head + "\xFF\xFE\x01\x02[Select]\nSelectType=13\n[NET]\nNETPort=1234\n"
                                                  << 0 << "";
        // UTF-16 with its byte-order mark, as a Windows editor saves it.
        const QString wide = QString::fromUtf8(head + "[Cloud]\r\nUserName=张三\r\n" + tail);
        QByteArray le("\xFF\xFE", 2), be("\xFE\xFF", 2);
        // A QChar is one 16-bit unit: 张 is U+5F20, so it goes out as 20 5F in little-endian order
        // and as 5F 20 in big-endian order.
        for (QChar c : wide) {
            le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
            be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        }
        QTest::newRow("UTF-16 LE") << le << 12 << "张三";
        QTest::newRow("UTF-16 BE") << be << 12 << "张三";
        // Forty zero bytes are twenty zero characters behind the last line end, so they spoil no
        // line that holds a value.
        QTest::newRow("UTF-16 torn tail") << le + QByteArray(40, '\0') << 12 << "张三";
    }
    void everySoundLineIsRead() {
        QFETCH(QByteArray, file);
        QFETCH(int, kind);
        QFETCH(QString, user);
        writeFile(cfg(), file);
        loadStartupSettings();
        QCOMPARE(processState().currentDevId(), 5);
        QVERIFY(processState().IsEletric1);
        QCOMPARE(processState().productKind(), kind);
        QCOMPARE(processState().tcpServerPort(), quint16(1234));
        QCOMPARE(iniOpt().CloudUserName(), user);
        // The next save leaves a whole UTF-8 file with what was read.
        QVERIFY(saveExitSettings());
        const QByteArray text = readFile(cfg());
        QVERIFY(!text.contains('\0'));
        QVERIFY(QByteArrayView(text).isValidUtf8());
        // Read through TIniFile directly, because the option record would put a default in place
        // of a key the save had left out. For the same reason the fallback for SelectType is -1,
        // which no row expects.
        const TIniFile back(cfg());
        QCOMPARE(back.readString(QStringLiteral("NET"), QStringLiteral("NETPort")), QStringLiteral("1234"));
        QCOMPARE(back.readInteger(QStringLiteral("Select"), QStringLiteral("SelectType"), -1), kind);
        QCOMPARE(back.readString(QStringLiteral("Cloud"), QStringLiteral("UserName")), user);
    }

    void strayLinesAreSkipped() {
        // None of the odd lines may set a value: DevId=9 stands before any section, "[Device"
        // lacks its bracket and "=7" has no name. The one good line also shows that blanks around
        // the key and the value are trimmed.
        writeFile(cfg(), "DevId=9\n; a remark\n[Device\ngarbage line\n[Device]\r\n  DevId = 42 \r\n=7\n");
        iniOpt().LoadFromFile(cfg());
        QCOMPARE(processState().currentDevId(), 42);
    }

    void userNameStaysOnOneLine() {
        // Written as it is, this name would become three lines, and the next load would take 12 as
        // the product kind. Line breaks are therefore saved as blanks. The name also holds an
        // equals sign, so only the first one on a line may separate key from value.
        iniOpt().setCloudUserName(QStringLiteral("a\n[Select]\nSelectType=12"));
        QVERIFY(iniOpt().SaveToFile(cfg()));
        iniOpt().LoadFromFile(cfg());
        QCOMPARE(processState().productKind(), 0);
        QCOMPARE(iniOpt().CloudUserName(), QStringLiteral("a [Select] SelectType=12"));
    }

    void failedSaveReportsAndKeepsNothingHalf() {
        writeFile(m_dir.filePath(QStringLiteral("plainfile")), "x");
        QString error;
        // The parent of this path is a plain file, so nothing can be created below it, not even by
        // root, whom a write-protected folder would not stop.
        QVERIFY(!iniOpt().SaveToFile(m_dir.filePath(QStringLiteral("plainfile/Cfg.ini")), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(m_dir.filePath(QStringLiteral("plainfile"))), QByteArray("x"));
    }

    void propertyStoreWritesOnlyWhenSwitchedOn() {
        const QString path = TAppPaths::propertyStorePath();
        QFile::remove(path);
        TPropertyStore store;
        QCOMPARE(store.fileName(), path);
        store.setValue(QStringLiteral("dxBarComboBaud"), QStringLiteral("Text"), QStringLiteral("115200"));
        store.setValue(QStringLiteral("cxGroupBoxLog"), QStringLiteral("Width"), 412);
        // While the store is switched off, store() reports success and writes nothing; callers
        // cannot tell from the result whether a file was made.
        QVERIFY(store.store());
        QVERIFY(!QFile::exists(path));  // a second instance stores nothing

        store.setActive(true);
        QVERIFY(store.store());
        TPropertyStore again;
        // Set before restore() and absent from the file, so it shows that restoring lays the
        // file's values over those in memory and does not clear the rest.
        again.setValue(QStringLiteral("TimerSend"), QStringLiteral("Interval"), 10);
        again.restore();
        QCOMPARE(again.value(QStringLiteral("dxBarComboBaud"), QStringLiteral("Text")), QStringLiteral("115200"));
        QCOMPARE(again.intValue(QStringLiteral("cxGroupBoxLog"), QStringLiteral("Width"), 0), 412);
        QCOMPARE(again.intValue(QStringLiteral("TimerSend"), QStringLiteral("Interval"), 0), 10);
        QVERIFY(!again.has(QStringLiteral("tmrRefresh"), QStringLiteral("Interval")));
        QCOMPARE(TPropertyStore::mainWindowProperties().size(), 9);
    }

    // A Cfg.ini that is there but not a file one can read is neither waited
    // on nor written over: what it holds is not this run's to throw away.
    void unreadableCfgIniIsNeverReplaced_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << "fifo";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("larger than a settings file") << "huge";
    }
    void unreadableCfgIniIsNeverReplaced() {
        QFETCH(QString, kind);
        // A plain open for reading waits on a pipe until someone opens it for writing, so the
        // loader must not simply open whatever has the right name.
        if (kind == QLatin1String("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(cfg()).constData(), 0600), 0);
        if (kind == QLatin1String("folder")) QVERIFY(QDir().mkdir(cfg()));
        if (kind == QLatin1String("huge")) {
            QFile f(cfg());
            // One byte above the limit; resize() sets the length without any data having to be
            // written.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(TIniFile::MaxFileBytes + 1));
        }
        iniOpt().LoadFromFile(cfg());  // returns: the pipe has no writer and is not waited for
        QCOMPARE(processState().tcpServerPort(), quint16(28899));
        QString error;
        QVERIFY(!saveExitSettings(&error));
        QVERIFY(!error.isEmpty());
        // Shows that the same thing is still there: a folder, an oversized file, or a pipe, which
        // is neither file nor folder to QFileInfo. A save that had replaced it would have left a
        // small regular file.
        const QFileInfo info(cfg());
        QCOMPARE(info.isDir(), kind == QLatin1String("folder"));
        QCOMPARE(info.size() > TIniFile::MaxFileBytes, kind == QLatin1String("huge"));
        QCOMPARE(info.isFile() || info.isDir(), kind != QLatin1String("fifo"));
        // init() cannot remove a folder, and one left here would stand in the way of the next row.
        if (info.isDir()) QDir(cfg()).removeRecursively();
        else QFile::remove(cfg());
    }

    // Temporary files of a save that was killed before its rename go at the
    // next start; young ones may be another instance's save under way.
    void staleSaveFilesAreRemoved() {
        QTemporaryDir dir;
        // Taken once and passed in, so the ages are exact however long the test runs.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        struct Case {
            const char *name;
            int ageSeconds;
            bool removed;
        };
        // A name is removed when it is one of the program's own file names, a dot and exactly six
        // letters or digits, and the file is old enough: 601 seconds is, 5 is not. The kept names
        // each break one part of this: "short" has five characters, "notes" is not one of ours,
        // and ".bak" follows the six.
        const Case cases[] = {{"Cfg.ini.aB3xYz", 3600, true},   {"ZeqIO.Q1w2E3", 700, true},
                              {"Language.ini.zzzzzz", 601, true}, {"ZeqIO.Q1w2E4", 5, false},
                              {"ZeqIO.short", 3600, false},       {"Cfg.ini", 3600, false},
                              {"notes.Q1w2E3", 3600, false},      {"Cfg.ini.aB3xYz.bak", 3600, false}};
        for (const Case &c : cases) {
            QFile f(dir.filePath(QString::fromLatin1(c.name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            QVERIFY(f.setFileTime(now.addSecs(-c.ageSeconds), QFileDevice::FileModificationTime));
        }
        QStringList expected;
        for (const Case &c : cases)
            if (c.removed) expected << QString::fromLatin1(c.name);
        QStringList removed = removeStaleSaveFiles(dir.path(), now);
        // Both lists are sorted because the order in which a folder lists its files does not
        // matter here.
        removed.sort();
        expected.sort();
        QCOMPARE(removed, expected);
        // Looks at the disk too, since the returned list alone would not show that the files are
        // really gone.
        for (const Case &c : cases) QCOMPARE(QFile::exists(dir.filePath(QString::fromLatin1(c.name))), !c.removed);
    }
};

// Needs no display, as it starts only a core application. The moc file has to be included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstIniSettings)
#include "tst_ini_settings.moc"
