// The tool as a process ($ZEQIO_BIN): the settings files are written when it
// ends, also when it is asked to end by a signal.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include "app/ini_file.h"
#include "app/property_store.h"
#include "shell_fixture.h"

// The instance count goes by the binary's name machine-wide: the test runs its own
// copy under a name no other process has, so another ZeqIO neither counts here
// nor sees this one. A hard link beside the binary costs nothing; a copy where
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

QTEST_GUILESS_MAIN(TstAppProcess)
#include "tst_app_process.moc"
