/*
 * Tests the counting of running programs by their file name with real child processes: copies of
 * sleep are started under chosen names, counted, and counted again after one of them has ended.
 */
#include "app/instance_count.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TstInstanceCount : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void countsByFileNameIgnoringCase() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Real processes: copies of sleep under names that differ only in case,
        // and one that differs by a letter.
        const QStringList names{QStringLiteral("ZeqCountProbe"), QStringLiteral("zeqcountprobe"),
                                QStringLiteral("ZEQCOUNTPROBE"), QStringLiteral("ZeqCountProbX")};
        std::vector<std::unique_ptr<QProcess>> procs;
        for (const QString &name : names) {
            // Each copy gets its own numbered folder, as names differing only in case would
            // collide on a file system that ignores case.
            const QString sub = dir.filePath(QString::number(procs.size()));
            QVERIFY(QDir().mkpath(sub));
            const QString path = sub + u'/' + name;
            QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
            auto p = std::make_unique<QProcess>();
            p->start(path, {QStringLiteral("30")});
            QVERIFY(p->waitForStarted());
            procs.push_back(std::move(p));
        }
        QCOMPARE(countInstancesOf(QStringLiteral("zeqCountPROBE")), 3);
        QCOMPARE(countInstancesOf(QStringLiteral("ZeqCountProbX")), 1);
        // The whole name is compared, so an added ".exe" matches nothing.
        QCOMPARE(countInstancesOf(QStringLiteral("ZeqCountProbe.exe")), 0);

        procs[0]->kill();
        // Waiting also collects the ended child, which could otherwise still be listed as a
        // process.
        procs[0]->waitForFinished();
        QCOMPARE(countInstancesOf(QStringLiteral("zeqcountprobe")), 2);
        for (auto &p : procs) {
            p->kill();
            p->waitForFinished();
        }
    }

    void countsItself() { QCOMPARE(countOwnInstances(), 1); }
};

QTEST_GUILESS_MAIN(TstInstanceCount)
#include "tst_instance_count.moc"
