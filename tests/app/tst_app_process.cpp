// The tool as a process ($ZEQIO_BIN): the settings files are written when it
// ends, also when it is asked to end by a signal.
#include <QCoreApplication>
#include <QDir>
#include <QtEndian>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

#include "app/ini_file.h"
#include "app/property_store.h"
#include "shell_fixture.h"

// A copy under a name no other process has: nothing that looks for the tool
// by its name finds this one. A hard link beside the binary costs nothing; a copy where
// linking is refused.
struct PrivateBinary {
    QTemporaryDir dir;
    QString path;

    explicit PrivateBinary(const QString &bin)
        : dir(QFileInfo(bin).absolutePath() + QStringLiteral("/tst_app_process-XXXXXX")) {
        if (!dir.isValid()) return;
        const QString name = QStringLiteral("zeqio-t%1").arg(QCoreApplication::applicationPid());
        const QString target = dir.filePath(name);
        if (::link(QFile::encodeName(bin).constData(), QFile::encodeName(target).constData()) == 0 ||
            QFile::copy(bin, target))
            path = target;
    }
};

class TstAppProcess : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void endsBySignalAndWritesItsFiles_data();
    void endsBySignalAndWritesItsFiles();
    void onlyOneToolPerFolderRemembers();
    void grabSavesTheWindowThere_data();
    void grabSavesTheWindowThere();
};

void TstAppProcess::endsBySignalAndWritesItsFiles_data() {
    QTest::addColumn<int>("sig");
    QTest::addColumn<QByteArray>("cfg");
    QTest::newRow("SIGTERM, kind stored") << int(SIGTERM) << QByteArray("[Select]\r\nSelectType=11\r\n[NET]\r\nNETPort=70000\r\n");
    // No kind stored: the product dialog comes up and may be open when the signal
    // arrives; its loop ends too, and kind 0 is written.
    QTest::newRow("SIGINT, no kind stored") << int(SIGINT) << QByteArray("[NET]\r\nNETPort=70000\r\n");
}

void TstAppProcess::endsBySignalAndWritesItsFiles() {
    QFETCH(int, sig);
    QFETCH(QByteArray, cfg);
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), cfg));
    const QString bin = qEnvironmentVariable("ZEQIO_BIN");
    QVERIFY2(!bin.isEmpty(), "ZEQIO_BIN is not set");
    const PrivateBinary own(bin);
    QVERIFY2(!own.path.isEmpty(), "no private copy of the binary");

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEQIO_CONFIG_DIR"), fx.dir.path());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(own.path, {});
    QVERIFY(app.waitForStarted());
    // Language.ini is written while the window is created, after the signal handlers are in place.
    QTRY_VERIFY_WITH_TIMEOUT(fx.exists(QStringLiteral("Language.ini")), 20000);
    ::kill(pid_t(app.processId()), sig);
    QVERIFY(app.waitForFinished(20000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    QCOMPARE(app.exitCode(), 0);

    const TIniFile written(fx.path(QStringLiteral("Cfg.ini")));
    QCOMPARE(written.readInteger(QStringLiteral("NET"), QStringLiteral("NETPort"), 0), 4464);
    QVERIFY(written.hasKey(QStringLiteral("System"), QStringLiteral("LogShow")));
    QVERIFY(!written.hasKey(QStringLiteral("AT"), QStringLiteral("WaitModuleRespond")));
    QCOMPARE(written.readInteger(QStringLiteral("Select"), QStringLiteral("SelectType"), -1),
             cfg.contains("SelectType=11") ? 11 : 0);
    // The only instance remembers its control values.
    const TIniFile store(fx.path(QStringLiteral("ZeqIO")));
    for (const TPropertyStore::Property &p : TPropertyStore::mainWindowProperties())
        QVERIFY2(store.hasKey(p.component, p.property), qPrintable(p.component));
}

namespace {

// The process that holds a flock on `file`, from the kernel's own table; 0 when none.
qint64 flockHolder(const QString &file) {
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) return 0;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return 0;
    // "1: FLOCK  ADVISORY  WRITE 4711 08:01:123456 0 EOF": the inode ends the device field.
    const QByteArray inode = ':' + QByteArray::number(qulonglong(st.st_ino));
    for (const QByteArray &line : locks.readAll().split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() >= 6 && f[1] == "FLOCK" && f[5].endsWith(inode)) return f[4].toLongLong();
    }
    return 0;
}

struct RunningTool {
    QProcess process;
    QByteArray err;

    RunningTool(const QString &bin, const QString &configDir) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZEQIO_CONFIG_DIR"), configDir);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.start(bin, {});
    }
    QByteArray stderrText() { return err += process.readAllStandardError(); }
    bool end() {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool done = process.waitForFinished(20000) && process.exitCode() == 0;
        stderrText();
        return done;
    }
};

}  // namespace

// Tools of the same name (the same binary) in one folder and in another:
// only those sharing a folder count as other instances. The second in a
// folder writes neither the property store nor Language.ini, and says so.
void TstAppProcess::onlyOneToolPerFolderRemembers() {
    const QString bin = qEnvironmentVariable("ZEQIO_BIN");
    QVERIFY2(!bin.isEmpty(), "ZEQIO_BIN is not set");
    QTemporaryDir shared, own;
    for (const QTemporaryDir *d : {&shared, &own}) {
        QFile cfg(d->filePath(QStringLiteral("Cfg.ini")));
        QVERIFY(cfg.open(QIODevice::WriteOnly) && cfg.write("[Select]\r\nSelectType=13\r\n") > 0);
    }
    const QString sharedLock = shared.filePath(QStringLiteral("ZeqIO.lock"));
    const QString ownLock = own.filePath(QStringLiteral("ZeqIO.lock"));

    RunningTool first(bin, shared.path());
    QVERIFY(first.process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(flockHolder(sharedLock), first.process.processId(), 20000);
    RunningTool second(bin, shared.path());
    RunningTool elsewhere(bin, own.path());
    QVERIFY(second.process.waitForStarted() && elsewhere.process.waitForStarted());
    // The second says at start that it shares the folder (the path is in every language).
    QTRY_VERIFY_WITH_TIMEOUT(second.stderrText().contains(shared.path().toUtf8()), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(flockHolder(ownLock), elsewhere.process.processId(), 20000);
    const QByteArray languageBefore = [&] {
        QFile f(shared.filePath(QStringLiteral("Language.ini")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();

    QVERIFY(second.end());
    QVERIFY(elsewhere.end());
    // Said again at close, where the window's log is gone.
    QCOMPARE(second.err.count(shared.path().toUtf8()), 2);
    QVERIFY(!QFile::exists(shared.filePath(QStringLiteral("ZeqIO"))));
    QVERIFY(QFile::exists(own.filePath(QStringLiteral("ZeqIO"))));
    QVERIFY(!elsewhere.err.contains(own.path().toUtf8()));
    // Cfg.ini is written by every instance, as before.
    QVERIFY(TIniFile(shared.filePath(QStringLiteral("Cfg.ini"))).hasKey(QStringLiteral("System"), QStringLiteral("LogShow")));
    QFile language(shared.filePath(QStringLiteral("Language.ini")));
    QVERIFY(language.open(QIODevice::ReadOnly));
    QCOMPARE(language.readAll(), languageBefore);

    QVERIFY(first.end());
    QVERIFY(!first.err.contains(shared.path().toUtf8()));
    QVERIFY(QFile::exists(shared.filePath(QStringLiteral("ZeqIO"))));
}

void TstAppProcess::grabSavesTheWindowThere_data() {
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<bool>("folderThere");
    QTest::addColumn<QString>("refusal");  // the start of what stderr says, empty when the picture is saved
    QTest::newRow("Chinese") << QByteArray("2052") << true << QString();
    QTest::newRow("English") << QByteArray("0") << true << QString();
    QTest::newRow("no such folder, English") << QByteArray("0") << false
                                             << QStringLiteral("zeqio: the picture of the window could not be saved to ");
    QTest::newRow("no such folder, Chinese") << QByteArray("2052") << false << QStringLiteral("zeqio：窗口图片无法保存到 ");
}

// --grab FILE: a picture of the whole window once it has opened, in FILE and
// nowhere else, and the run ends by itself.
void TstAppProcess::grabSavesTheWindowThere() {
    QFETCH(QByteArray, locale);
    QFETCH(bool, folderThere);
    QFETCH(QString, refusal);
    ShellFixture fx;
    QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n[System]\r\nLocale=" + locale + "\r\n"));
    const QString bin = qEnvironmentVariable("ZEQIO_BIN");
    QVERIFY2(!bin.isEmpty(), "ZEQIO_BIN is not set");
    QTemporaryDir pictures;
    const QString path = pictures.filePath(folderThere ? QStringLiteral("window.png") : QStringLiteral("gone/window.png"));
    QProcess tool;
    tool.start(bin, {QStringLiteral("--grab"), path});
    QVERIFY(tool.waitForFinished(60000));
    const QString err = QString::fromUtf8(tool.readAllStandardError());
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), refusal.isEmpty() ? 0 : 1);
    QCOMPARE(QDir(pictures.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             refusal.isEmpty() ? QStringList{QStringLiteral("window.png")} : QStringList());
    if (!refusal.isEmpty()) {
        QVERIFY2(err.contains(refusal + path), qPrintable(err));
        return;
    }
    // A PNG of the window's size: its header holds the width and height.
    QFile picture(path);
    QVERIFY(picture.open(QIODevice::ReadOnly));
    const QByteArray head = picture.read(24);
    QVERIFY(head.startsWith("\x89PNG\r\n\x1a\n") && head.mid(12, 4) == "IHDR");
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 16), 1080u);
    QCOMPARE(qFromBigEndian<quint32>(head.constData() + 20), 679u);
}

QTEST_GUILESS_MAIN(TstAppProcess)
#include "tst_app_process.moc"
