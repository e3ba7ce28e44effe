// Parameter profiles between two simulated controllers: read A, save its
// profile, load it on B, write the ticked rows and read B again.
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "control/control_bench.h"
#include "base/resource_strings.h"
#include "control/profile_session.h"
#include "link/comm_ctrl.h"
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
        if (!session.write(entries, session.origin().currentKey())) return {};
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

    // The grid holds one controller's values: another port or address clears
    // it, and a partial read saves only what that controller answered.
    void valuesBelongToTheirController() {
        TProfileSession session(*bench->road, bench->grid, bench->io);
        const QString path = dir.filePath("mixed.json");
        const QString aOnly = dir.filePath("a-only.json");
        readDevice(simA, 7);
        QVERIFY(session.save(aOnly, false).ok);
        QVERIFY(!bench->io.softwareVersionText().endsWith(QLatin1String(":")));

        // The address changes: A's values are gone, nothing to save or compare.
        processState().setCurrentDevId(8);
        QVERIFY(!bench->row("cxMultiEditorRowtcpcPort")->cellValue(0));
        QVERIFY(versionOfLabel(bench->io.softwareVersionText()).isEmpty());
        TProfileSession::TSaveResult refused = session.save(dir.filePath("none.json"), false);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.message.startsWith(QLatin1String("Read the controller first")), qPrintable(refused.message));
        QVERIFY(!QFile::exists(dir.filePath("none.json")));

        // The port changes to B's, not read yet: refused too.
        bench->comm.Close();
        QVERIFY(bench->openSerial(simB.serialPath()));
        processState().setCurrentDevId(1);
        QVERIFY(session.load(path).refusal.startsWith(QLatin1String("Read the controller first")));
        QVERIFY(session.load(path).entries.isEmpty());

        // B falls silent once its name was read: the read ends with rows unread.
        // It is silent before the next request goes out, whatever the load.
        bool quiet = false;
        {
            QObject context;
            connect(bench->road.get(), &TDeviceRoad::requestSettled, &context, [&] {
                if (!quiet) quiet = simDo(simB, {"quiet on"});
            });
            bench->road->dxBarLargeButtonQueryClick();
            QDeadlineTimer deadline(60000);
            while (!bench->road->queue().isEmpty() && !deadline.hasExpired()) QTest::qWait(20);
        }
        QVERIFY(quiet);
        QVERIFY(bench->row("cxMultiEditorRowDevname")->cellValue(0));
        QVERIFY(simDo(simB, {"quiet off"}));
        QTRY_COMPARE(session.origin().state(), TGridOrigin::TState::Read);
        QVERIFY(!session.origin().unreadRows().isEmpty());

        const TProfileSession::TSaveResult partial = session.save(path, true);
        QVERIFY2(partial.ok, qPrintable(partial.message));
        QVERIFY(partial.message.contains(session.origin().unreadRows().constLast()));
        const QByteArray text = fileText(path);
        QVERIFY(text.contains("Pump-B"));
        // Nothing of A's (copied to B only by the next case): its port, WAN address, calibration, password, line.
        for (const char *a : {"Pump-A", "\"502\"", "10.0.7.20", "\"1005\"", "secret", "115200"})
            QVERIFY2(!text.contains(a), a);
        QVERIFY(partial.rows < int(bench->grid.existingRows().size()));

        // Compared, the rows B did not answer are named, not taken from A.
        const TProfileDiff diff = session.load(aOnly);
        QCOMPARE(diff.refusal, QString());
        QVERIFY(!diff.messages.isEmpty());
        QVERIFY(diff.messages.constLast().startsWith(QLatin1String("Not read (no answer)")));
        for (const TProfileDiffEntry &e : diff.entries)
            if (e.rowName == QLatin1String("cxMultiEditorRowtcpcPort")) QVERIFY(e.controller.isEmpty());
        // The time-outs' warnings are this case's own.
        bench->serialLog.clear();
    }

    // A read under way when the address changes: what is still queued for
    // the previous controller goes, and its late answer fills nothing.
    void readStopsWhenTheAddressChanges() {
        TProfileSession session(*bench->road, bench->grid, bench->io);
        bench->comm.Close();
        QVERIFY(bench->openSerial(simA.serialPath()));
        processState().setCurrentDevId(7);
        // After the first answer, once the next request is on its way.
        QObject context;  // the hooks below end with this case
        int queuedAtChange = -1;
        int lateBytes = 0;  // the length of the answer to the request on its way
        QSignalSpy progress(bench->road.get(), &TDeviceRoad::progressVisibleChanged);
        bool readOverAtChange = false;
        const QMetaObject::Connection first =
            connect(bench->road.get(), &TDeviceRoad::requestSettled, &context, [&] {
                QObject::disconnect(first);
                QMetaObject::invokeMethod(&context, [&] {
                    const TDataBind *head = bench->road->queue().head();
                    if (!head || head->Status != TOrderStatus::osWaitResult || head->FunCodeR != 3) return;
                    lateBytes = 5 + 2 * head->Len;
                    processState().setCurrentDevId(8);
                    queuedAtChange = bench->road->queue().count();
                    readOverAtChange = !progress.isEmpty() && !progress.last().at(0).toBool();
                }, Qt::QueuedConnection);
            });
        QList<TGridOrigin::TState> states;
        connect(&session.origin(), &TGridOrigin::stateChanged, &context,
                [&](TGridOrigin::TState state) { states << state; });
        int received = 0;
        connect(&bench->comm, &TCommCtrl::blockReceived, &context, [&](const QByteArray &b) {
            if (queuedAtChange >= 0) received += int(b.size());
        });
        bench->road->dxBarLargeButtonQueryClick();
        QTRY_VERIFY_WITH_TIMEOUT(queuedAtChange >= 0, 10000);
        QCOMPARE(queuedAtChange, 0);
        // Over at once, not at the next tick: a read started now is one of its own.
        QVERIFY(readOverAtChange);
        QCOMPARE(session.origin().state(), TGridOrigin::TState::NotRead);
        // The answer to the request that was on its way comes, and answers nothing.
        QTRY_VERIFY_WITH_TIMEOUT(received >= lateBytes, 10000);
        QVERIFY(bench->road->queue().isEmpty());
        for (const TParamGridRow *row : bench->grid.rows())
            for (int e = 0; e < row->editorCount(); ++e) QVERIFY2(!row->cellValue(e), qPrintable(row->objectName()));
        // Never shown as read: the read was A's at address 7, cut short.
        QCOMPARE(states, (QList<TGridOrigin::TState>{TGridOrigin::TState::Reading, TGridOrigin::TState::NotRead}));
        bench->serialLog.clear();
    }

    // A comparison made while A was shown is not written to B, though B has
    // been read in full since.
    void writeRefusedForAnotherController() {
        TProfileSession session(*bench->road, bench->grid, bench->io);
        const QString path = dir.filePath("port-777.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"format": "ZeqIO parameter profile", "formatVersion": 1, "productKind": 13,
                      "rows": [{"register": 4213, "row": "cxMultiEditorRowtcpcPort", "values": ["777"]}]})");
        file.close();
        readDevice(simA, 7);
        TProfileDiff diff = session.load(path);
        QCOMPARE(names(diff.entries), QStringList{"cxMultiEditorRowtcpcPort"});
        QVERIFY(diff.entries.first().ticked);

        readDevice(simB, 1);
        QCOMPARE(session.origin().state(), TGridOrigin::TState::Read);
        const QList<int> before = regs(simB, 4213, 1);
        QString refusal;
        QVERIFY(!session.write(diff.entries, diff.originKey, &refusal));
        QCOMPARE(refusal, resStr(QStringLiteral("resProfileOriginChanged")).arg(session.origin().currentText()));
        QVERIFY(bench->road->queue().isEmpty());
        QCOMPARE(regs(simB, 4213, 1), before);
        QVERIFY(before != QList<int>{777});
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
