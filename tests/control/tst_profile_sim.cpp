// Parameter profiles between two simulated controllers: read A, save its
// profile, load it on B, write the ticked rows and read B again.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "control/control_bench.h"
#include "control/profile_session.h"
#include "registers/sim_session.h"
#include "support/sim_process.h"

namespace {

QList<int> regs(SimProcess &sim, int first, int count) {
    const QStringList w = sim.request(QStringLiteral("get hr %1 %2").arg(first).arg(count)).split(' ');
    QList<int> out;
    if (w.size() != count + 2 || w[0] != QLatin1String("hr")) return out;
    for (int i = 2; i < w.size(); ++i) out << w[i].toInt();
    return out;
}

QStringList names(const QList<TProfileDiffEntry> &entries) {
    QStringList out;
    for (const TProfileDiffEntry &e : entries) out << e.rowName;
    out.sort();
    return out;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

}  // namespace

class TstProfileSim : public QObject {
    Q_OBJECT

private:
    SimProcess simA, simB;
    std::unique_ptr<ControlBench> bench;
    QTemporaryDir dir;

    bool startSim(SimProcess &sim, const QString &address, const QString &name) {
        return sim.start({"--kind", "13", "--voltage", "--no-udp", "--no-tcp", "--address", address, "--name", name});
    }
    // A full read of the device on the simulator's line, as "读取参数" does it.
    void readDevice(SimProcess &sim, int devId) {
        bench->comm.Close();
        QVERIFY(bench->openSerial(sim.serialPath()));
        processState().setCurrentDevId(devId);
        bench->road->dxBarLargeButtonQueryClick();
        QDeadlineTimer deadline(60000);
        while (!bench->road->queue().isEmpty() && !deadline.hasExpired()) QTest::qWait(20);
        QVERIFY(bench->road->queue().isEmpty());
        QCOMPARE(bench->serialWarnings(), QStringList());
    }
    TProfileWriteSummary writeAndWait(TProfileSession &session, const QList<TProfileDiffEntry> &entries) {
        QSignalSpy done(&session.writer(), &TProfileWriter::finished);
        if (!session.write(entries)) return {};
        if (done.isEmpty() && !done.wait(60000)) return {};
        return done.takeFirst().at(0).value<TProfileWriteSummary>();
    }
    QByteArray fileText(const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(dir.isValid());
        QVERIFY2(startSim(simA, "7", "Pump-A"), qPrintable(simA.errorString()));
        QVERIFY2(startSim(simB, "1", "Pump-B"), qPrintable(simB.errorString()));
        // A: 115200 baud, even parity; another client port, WAN address,
        // voltage calibration and password than B.
        QVERIFY(simDo(simA, {"set hr 174 0x01C2 0x001B", "set hr 4213 502", "set hr 4171 0x0A00 0x0714",
                             "set hr 199 1005 7", "set hr 4224 0x7365 0x6372 0x6574 0 0 0 0 0"}));
        bench = std::make_unique<ControlBench>(13);
    }
    void cleanupTestCase() {
        bench.reset();
        simA.stop();
        simB.stop();
    }

    void copiesAToB() {
        TProfileSession session(*bench->road, bench->grid, bench->io);
        const QString plain = dir.filePath("a.json");
        const QString secret = dir.filePath("a-secret.json");

        // Nothing read yet: nothing to save.
        TProfileSession::TSaveResult none = session.save(plain, false);
        QVERIFY(!none.ok);
        QVERIFY(!QFile::exists(plain));

        readDevice(simA, 7);
        QVERIFY(session.save(plain, false).ok);
        QVERIFY(session.save(secret, true).ok);
        // The password is in the file only when asked for.
        QVERIFY(!fileText(plain).contains("secret"));
        QVERIFY(!fileText(plain).contains("\"register\": 4224"));
        QVERIFY(fileText(secret).contains("\"secret\""));
        QVERIFY(fileText(plain).contains("\"productKind\": 13"));
        QVERIFY(fileText(plain).contains("\"softwareVersion\": \"V"));

        readDevice(simB, 1);
        TProfileDiff diff = session.load(plain);
        QCOMPARE(diff.refusal, QString());
        QCOMPARE(diff.messages, QStringList());
        QCOMPARE(names(diff.entries),
                 sorted({"cxMultiEditorRowDevname", "cxMultiEditorRow485Param", "cxMultiEditorRowmodbusaddr",
                         "cxMultiEditorRowtcpcPort", "cxMultiEditorRowWanIP", "cxMultiEditorRowCalibrationV1",
                         "cxMultiEditorRowwifissid"}));
        // The address and the line, and what names the controller on a
        // network, start unticked; the operator ticks the identities.
        const QStringList reach{"cxMultiEditorRowmodbusaddr", "cxMultiEditorRow485Param"};
        const QStringList identity{"cxMultiEditorRowDevname", "cxMultiEditorRowWanIP", "cxMultiEditorRowwifissid"};
        for (TProfileDiffEntry &e : diff.entries) {
            QCOMPARE(e.ticked, !reach.contains(e.rowName) && !identity.contains(e.rowName));
            QCOMPARE(e.reason.isEmpty(), e.ticked);
            if (identity.contains(e.rowName)) e.ticked = true;
        }

        const TProfileWriteSummary summary = writeAndWait(session, diff.entries);
        QCOMPARE(summary.written, 5);
        QCOMPARE(summary.encoderRefused + summary.controllerRefused + summary.timedOut, 0);

        // The address and the line settings stay B's; the password too.
        QCOMPARE(regs(simB, 177, 1), QList<int>{1});
        QCOMPARE(regs(simB, 174, 2), (QList<int>{0x0025, 0x8003}));
        QCOMPARE(regs(simB, 4224, 3), (QList<int>{0x6164, 0x6D69, 0x6E00}));
        QCOMPARE(regs(simB, 4213, 1), QList<int>{502});

        readDevice(simB, 1);
        QCOMPARE(bench->row("cxMultiEditorRowDevname")->cellText(0), QStringLiteral("Pump-A"));
        QCOMPARE(bench->row("cxMultiEditorRowWanIP")->cellText(0), QStringLiteral("10.0.7.20"));
        QCOMPARE(bench->row("cxMultiEditorRowCalibrationV1")->cellTexts(), (QStringList{"1005", "7"}));
        diff = session.load(plain);
        QCOMPARE(names(diff.entries), sorted({"cxMultiEditorRow485Param", "cxMultiEditorRowmodbusaddr"}));
    }

    void summaryCountsRefusedAndTimedOut() {
        TProfileSession session(*bench->road, bench->grid, bench->io);
        readDevice(simB, 1);
        TProfileDiffEntry bad;
        bad.row = bench->row("cxMultiEditorRowWanIP");
        bad.rowName = bad.row->objectName();
        bad.file = QStringList{"192.168.1"};
        bad.ticked = true;
        TProfileDiffEntry port;
        port.row = bench->row("cxMultiEditorRowtcpcPort");
        port.rowName = port.row->objectName();
        port.file = QStringList{"503"};
        port.ticked = true;

        // The controller does not answer: the encodable row times out.
        QVERIFY(simDo(simB, {"quiet on"}));
        const TProfileWriteSummary summary = writeAndWait(session, {bad, port});
        QVERIFY(simDo(simB, {"quiet off"}));
        QCOMPARE(summary.encoderRefused, 1);
        QCOMPARE(summary.timedOut, 1);
        QCOMPARE(summary.written, 0);
        QCOMPARE(summary.messages,
                 QStringList{"WAN-IP: \"192.168.1\" cannot be written (not an IPv4 address of four numbers 0–255)."});
        QCOMPARE(regs(simB, 4213, 1), QList<int>{502});
    }
};

QTEST_GUILESS_MAIN(TstProfileSim)
#include "tst_profile_sim.moc"
