// The settings folder on a small tmpfs filled to the last page: every save
// fails only when its buffered bytes are flushed, and each must leave the old
// file as it was, leave no temporary file behind and say why.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/builtin_language.h"
#include "app/ini_file.h"
#include "app/ini_settings.h"
#include "app/language_file.h"
#include "app/property_store.h"
#include "app/settings_save_report.h"
#include "app/stale_save_files.h"
#include "base/resource_strings.h"

namespace {
// [Mine] Unknown and [Cloud] RestBase are read back after a save that succeeds, to show that
// rewriting the file keeps them.
const QByteArray kCfg = "[System]\nLocale=2052\nLogShow=0\n\n[AT]\nATUartSendIntervalMs=1200\n\n[Cloud]\nUserName=demo\n"
                        "RestBase=https://cloud.example:8443\n\n[Fleet]\nIntervalMs=1000\n\n[Mine]\nUnknown=kept\n";
const QByteArray kStore = "[cxGroupBoxLog]\nWidth=420\n\n[dxBarComboBaud]\nText=9600\n";

// The marker text keeps a vanished file apart from an empty one, so a comparison with the old
// bytes fails readably.
QByteArray contents(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// QFile buffers writes, so write() can report full success before the bytes reach the disk;
// flush() brings out a late error.
bool put(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
}
}  // namespace

// Mounting a tmpfs needs root rights. All rows share the one mount, and init() rebuilds its
// contents for each of them.
class TstSettingsFullDisk : public QObject {
    Q_OBJECT
    QTemporaryDir m_mountPoint;
    QString m_dir;
    // The serialized language file, built once in initTestCase(). init() writes it to disk and the
    // test compares the file with it afterwards.
    QByteArray m_language;

    // Writes filler until the file system refuses a single byte more.
    static bool fill(const QString &dir) {
        const int fd = ::open(QFile::encodeName(dir + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT, 0600);
        if (fd < 0) return false;
        const QByteArray block(4096, 'f');
        // Whole blocks take most of the room quickly; the single bytes after them use up whatever
        // a block no longer fits into.
        while (::write(fd, block.constData(), size_t(block.size())) > 0) {}
        while (::write(fd, "f", 1) > 0) {}
        // errno is read before close(), which could overwrite it. ENOSPC tells a full disk from
        // any other write error.
        const bool full = errno == ENOSPC;
        ::close(fd);
        return full;
    }

private Q_SLOTS:
    void initTestCase() {
        TResourceStrings::instance().setActiveLocale(0);
        QVERIFY(m_mountPoint.isValid());
        // The tmpfs is mounted over this directory, so from then on the path leads to the 256 KiB
        // file system.
        m_dir = m_mountPoint.path();
        // CI runs as root: the small file system is made for real.
        QVERIFY2(::mount("tmpfs", QFile::encodeName(m_dir).constData(), "tmpfs", 0, "size=256k,mode=0700") == 0,
                 std::strerror(errno));
        TLanguageTable table;
        TLanguage zh(2052);
        zh.setText(QStringLiteral("resCptSure"), QStringLiteral("确定"));
        table.languages.append(zh);
        m_language = LanguageFile::serialize(table);
        // saveExitSettings() gets no path, so this variable is what points it at the mounted
        // folder.
        qputenv("ZEQIO_CONFIG_DIR", QFile::encodeName(m_dir));
    }
    // MNT_DETACH takes the mount out of the tree even while something still uses it, so the
    // temporary directory can be removed afterwards.
    void cleanupTestCase() { ::umount2(QFile::encodeName(m_dir).constData(), MNT_DETACH); }

    void init() {
        QDir d(m_dir);
        // This also removes the filler of the previous row, without which the three files below
        // could not be written.
        for (const QString &name : d.entryList(QDir::Files | QDir::Hidden)) d.remove(name);
        QVERIFY(put(d.filePath(QStringLiteral("Cfg.ini")), kCfg));
        QVERIFY(put(d.filePath(QStringLiteral("ZeqIO")), kStore));
        QVERIFY(put(d.filePath(QStringLiteral("Language.ini")), m_language));
        // Filling comes last, once the old files are complete on disk.
        QVERIFY(fill(m_dir));
        TSettingsSaveReport::instance().clear();
    }

    // Each file of the folder, saved by its own writer onto the full disk.
    void saveLeavesTheOldFile_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("Cfg.ini: option record") << "Cfg.ini";
        // "exit" is no file name: it selects saveExitSettings(), which also writes Cfg.ini.
        QTest::newRow("Cfg.ini: both records at exit") << "exit";
        QTest::newRow("property store") << "ZeqIO";
        QTest::newRow("language file") << "Language.ini";
    }
    void saveLeavesTheOldFile() {
        QFETCH(QString, file);
        const QDir d(m_dir);
        const QHash<QString, QByteArray> before{{QStringLiteral("Cfg.ini"), kCfg},
                                                {QStringLiteral("ZeqIO"), kStore},
                                                {QStringLiteral("Language.ini"), m_language}};
        QString error;
        // Starts as true, so the check below passes only if the chosen save itself reports
        // failure.
        bool saved = true;
        QString path = d.filePath(file);
        if (file == QLatin1String("Cfg.ini")) {
            saved = iniOpt().SaveToFile(path, &error);
        } else if (file == QLatin1String("exit")) {
            path = d.filePath(QStringLiteral("Cfg.ini"));
            saved = saveExitSettings(&error);
        } else if (file == QLatin1String("ZeqIO")) {
            TPropertyStore store(path);
            store.restore();
            // The file holds Width=420, so 500 gives the store something new to write.
            store.setValue(QStringLiteral("cxGroupBoxLog"), QStringLiteral("Width"), 500);
            store.setActive(true);
            saved = store.store(&error);
        } else {
            TLanguageTable table;
            QVERIFY(LanguageFile::read(path, &table));
            // A second language makes the new content differ from the old file, so a partial
            // overwrite would show.
            table.languages.append(TLanguage(1033));
            saved = LanguageFile::write(path, table, &error);
        }
        QVERIFY(!saved);
        // The reason has to be the system's text for ENOSPC, "No space left on device", and not
        // some general failure.
        QVERIFY2(error.contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(error));
        // All three files are compared, not just the one being saved. With the filler they make up
        // the four directory entries expected below.
        for (auto it = before.begin(); it != before.end(); ++it) QCOMPARE(contents(d.filePath(it.key())), it.value());
        // Nothing half-written stays beside the files.
        QCOMPARE(d.entryList(QDir::Files | QDir::Hidden).size(), 4);

        // The log line at once, and the message at exit naming folder and reason.
        const QString line = TSettingsSaveReport::instance().add(path, error);
        QVERIFY(line.contains(QDir::toNativeSeparators(path)) && line.contains(error));
        const QString message = TSettingsSaveReport::instance().exitMessage();
        QVERIFY2(message.contains(QDir::toNativeSeparators(m_dir)) && message.contains(error), qPrintable(message));
        TResourceStrings &r = TResourceStrings::instance();
        // The failure was added under the default language. Asking again under 2052 shows that the
        // message is put together in the language active at the time of the call.
        r.setActiveLocale(2052);
        for (const TBuiltinTranslation &e : builtinChineseTranslations())
            r.setText(QString::fromLatin1(e.name), QString::fromUtf8(e.text));
        QVERIFY(TSettingsSaveReport::instance().exitMessage().contains(QStringLiteral("保持原有内容")));
        // The strings are process-wide, so the Chinese texts must be gone before the next row
        // runs.
        r.resetAll();
        r.setActiveLocale(0);

        // With room again the same save goes through.
        QVERIFY(QFile::remove(d.filePath(QStringLiteral("filler"))));
        // Only the two Cfg.ini rows save again; the other two end with the filler removed.
        if (file == QLatin1String("Cfg.ini")) QVERIFY(iniOpt().SaveToFile(path, &error));
        if (file == QLatin1String("exit")) QVERIFY(saveExitSettings(&error));
        if (file == QLatin1String("Cfg.ini") || file == QLatin1String("exit")) {
            const TIniFile ini(path);
            QCOMPARE(ini.readString(QStringLiteral("Mine"), QStringLiteral("Unknown")), QStringLiteral("kept"));
            QCOMPARE(ini.readString(QStringLiteral("Cloud"), QStringLiteral("RestBase")),
                     QStringLiteral("https://cloud.example:8443"));
        }
    }
};

QTEST_GUILESS_MAIN(TstSettingsFullDisk)
#include "tst_settings_full_disk.moc"
