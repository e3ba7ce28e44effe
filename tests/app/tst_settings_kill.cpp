#include "app/ini_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// A process killed while it saves leaves Cfg.ini as it was before or after that
// save, never a mix or a stub.
class TstSettingsKill : public QObject {
    Q_OBJECT

    static void verifyWhole(const QString &path, int *devId) {
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), "Cfg.ini is missing");
        const QByteArray text = f.readAll();
        QVERIFY(text.endsWith('\n'));
        TIniFile ini;
        ini.setText(text);
        const QStringList expected{QStringLiteral("System"), QStringLiteral("AT"),     QStringLiteral("Device"),
                                   QStringLiteral("Cloud"),  QStringLiteral("Select"), QStringLiteral("NET")};
        QCOMPARE(ini.sections(), expected);
        QCOMPARE(ini.readString(QStringLiteral("Cloud"), QStringLiteral("UserName")), QString(4096, u'u'));
        // Both records of one save carry the same number.
        *devId = ini.readInteger(QStringLiteral("Device"), QStringLiteral("DevId"), -1);
        QVERIFY(*devId > 0);
        QCOMPARE(ini.readInteger(QStringLiteral("NET"), QStringLiteral("NETPort"), -1), *devId);
        const int locale = ini.readInteger(QStringLiteral("System"), QStringLiteral("Locale"), -1);
        // The system record is saved first, so it may be one save ahead.
        QVERIFY2(locale == *devId || locale == *devId + 1, qPrintable(QString::fromUtf8(text.left(200))));
    }

private Q_SLOTS:
    void killDuringSaves() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cfg = dir.filePath(QStringLiteral("Cfg.ini"));
        int lastSeen = 0;
        for (int round = 0; round < 12; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZEQIO_CONFIG_DIR"), dir.path());
            child.setProcessEnvironment(env);
            child.start(QStringLiteral(SAVE_LOOP_BIN), QStringList());
            QVERIFY(child.waitForStarted());
            // Let it get a varying number of saves done, then kill it mid-stream.
            const int wanted = 3 + round * 7;
            int saves = 0;
            while (saves < wanted) {
                QVERIFY2(child.waitForReadyRead(10000), "the saving child stopped reporting");
                while (child.canReadLine()) {
                    child.readLine();
                    ++saves;
                }
            }
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(10000));
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);

            int devId = 0;
            verifyWhole(cfg, &devId);
            if (QTest::currentTestFailed()) return;
            QVERIFY(devId >= saves);
            lastSeen = devId;
        }
        QVERIFY(lastSeen > 0);
    }
};

QTEST_GUILESS_MAIN(TstSettingsKill)
#include "tst_settings_kill.moc"
