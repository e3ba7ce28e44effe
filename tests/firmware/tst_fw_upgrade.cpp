// The upgrade driven from bytes alone: the test plays the bootloader on the
// other side of a pseudo-terminal.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "firmware/firmware_image.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "support/pty_pair.h"

namespace {

const QByteArray kMenu =
    "\r\n========== Bootloader V1.0 ==========\r\n'H': show this menu\r\n'F': update firmware\r\n"
    "'R': run the application\r\n=====================================\r\n>";
const QByteArray kConfirm = "Sure to update, 'Y' or 'N'\r\n>";
const char ACK = 0x06, NAK = 0x15, CAN = 0x18;

QList<int> every(int step, qsizetype size) {
    QList<int> cuts;
    for (int at = step; at < size; at += step) cuts << at;
    return cuts;
}

bool logHas(const TLogModel &log, const QString &text) {
    for (int i = 0; i < log.lineCount(); ++i)
        if (log.lineText(i).contains(text)) return true;
    return false;
}

struct Rig {
    QTemporaryDir dir;
    PtyPair pty;
    TFwUpgrade up;
    QString imagePath;
    QByteArray img;
    qsizetype received = 0;  // bytes the link has handed over

    explicit Rig(int size = 3 * 128 - 20) {
        processState().reset();
        up.promptTimer().setInterval(150);
        QObject::connect(&up.comm(), &TCommCtrl::blockReceived, &up,
                         [this](const QByteArray &b) { received += b.size(); });
        img.resize(size);
        for (int i = 0; i < size; ++i) img[i] = char((i * 31 + 5) & 0xFF);
        imagePath = dir.filePath(QStringLiteral("fw.bin"));
        QFile f(imagePath);
        if (f.open(QIODevice::WriteOnly)) f.write(img);
    }
    ~Rig() { up.stop(); }

    bool ended(TFwUpgrade::TState state, const QString &status) {
        return up.state() == state && up.statusText() == status && !up.comm().OpenStatus()
               && !up.sendTimer().isActive() && processState().linkMode() == TProcessState::LinkModbus;
    }

    // What the tool wrote, waiting (with the event loop running) for `count`
    // bytes. Prompts still under way when the device answered are passed over
    // with `skipPrompts`.
    QByteArray take(int count, int timeoutMs = 10000, bool skipPrompts = true) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (out.size() < count && t.elapsed() < timeoutMs) {
            QTest::qWait(5);
            out += pty.read(count - int(out.size()), 1);
            if (skipPrompts)
                while (out.startsWith('H')) out.remove(0, 1);
        }
        return out;
    }
    QByteArray takePrompts(int count, int timeoutMs = 15000) { return take(count, timeoutMs, false); }
    // Whatever the tool writes within `ms`, prompts sent before it included.
    QByteArray takeFor(int ms) {
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            QTest::qWait(5);
            out += pty.read(4096, 1);
        }
        return out;
    }
    // The device's answer, as one chunk: the next one is written only once the
    // link has handed this one over.
    void answer(const QByteArray &bytes) {
        const qsizetype want = received + bytes.size();
        QVERIFY(pty.write(bytes));
        QTRY_VERIFY_WITH_TIMEOUT(received >= want, 10000);
    }

    // The device's text in pieces cut at `cuts`, each pause ms after the one before.
    void answerInPieces(const QByteArray &text, const QList<int> &cuts, int pauseMs) {
        int from = 0;
        for (const int cut : cuts + QList<int>{int(text.size())}) {
            QVERIFY(pty.write(text.mid(from, cut - from)));
            from = cut;
            QTest::qWait(pauseMs);
        }
    }
    void ack() { answer(QByteArray(1, ACK)); }

    // Start, one prompt, the menu and its confirmation, the lone "C", then the "C" that asks for blocks.
    void reachTransfer() {
        QVERIFY(up.start(pty.slavePath(), imagePath));
        QCOMPARE(takePrompts(1), QByteArray("H"));
        answer(kMenu);
        QCOMPARE(take(1), QByteArray("F"));
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkBootAnswered));
        answer(kConfirm);
        QCOMPARE(take(1), QByteArray("Y"));
        answer("C");
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkXModem));
        QCOMPARE(up.state(), TFwUpgrade::TState::Transferring);
        QVERIFY(takeFor(300).isEmpty());  // the first "C" starts nothing
        answer("C");
        QCOMPARE(up.statusText(), resStr(QStringLiteral("resPlsWait")));
    }
};

}  // namespace

class TstFwUpgrade : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { TResourceStrings::instance().resetAll(); }

    // The receiver's "C" and its NAK are answered by the block at once, as an
    // ACK is by the next one: no block waits for the send timer's tick (here
    // an hour away). The blocks on the wire are the same.
    void blocksAnswerTheReceiverNotATick() {
        Rig r;
        r.up.sendTimer().setInterval(3600 * 1000);
        r.reachTransfer();
        const TXModemQueue expected = xmodemQueue(r.img);
        QCOMPARE(r.take(133), expected[0]->SendChar);
        r.answer(QByteArray(1, NAK));
        QCOMPARE(r.take(133), expected[0]->SendChar);
        r.answer(QByteArray(1, NAK));
        QCOMPARE(r.take(133), expected[0]->SendChar);
        r.ack();
        QCOMPARE(r.take(133), expected[1]->SendChar);
        r.ack();
        QCOMPARE(r.take(133), expected[2]->SendChar);
        r.ack();
        QCOMPARE(r.take(1), QByteArray(1, '\x04'));
        r.answer(QByteArray(1, NAK));
        QCOMPARE(r.take(1), QByteArray(1, '\x04'));
        r.ack();
        QVERIFY(r.ended(TFwUpgrade::TState::Done, resStr(QStringLiteral("resSuccess"))));
    }

    void wholeDialogue() {
        Rig r;
        QVERIFY(r.pty.isValid());
        QSignalSpy progress(&r.up, &TFwUpgrade::progressChanged);
        r.up.showIntro();
        QCOMPARE(r.up.logModel().lineText(0), resStr(QStringLiteral("resUpStep")));
        QCOMPARE(r.up.statusText(), resStr(QStringLiteral("resStart")));
        r.reachTransfer();
        QVERIFY(logHas(r.up.logModel(), resStr(QStringLiteral("restimerHint"))));

        const TXModemQueue expected = xmodemQueue(r.img);
        QByteArray first = r.take(133);
        QCOMPARE(first, expected[0]->SendChar);
        // A refused block comes again, unchanged.
        r.answer(QByteArray(1, NAK));
        QCOMPARE(r.take(133), expected[0]->SendChar);
        r.answer(QByteArray(1, ACK));
        QCOMPARE(r.take(133), expected[1]->SendChar);
        r.answer(QByteArray(1, ACK));
        QCOMPARE(r.take(133), expected[2]->SendChar);
        r.answer(QByteArray(1, ACK));
        QCOMPARE(r.take(1), QByteArray(1, '\x04'));
        // Every block is acknowledged, but the device has not confirmed the end yet.
        QCOMPARE(r.up.progress(), 100);
        QVERIFY(r.up.statusText() != resStr(QStringLiteral("resSuccess")));
        QCOMPARE(r.up.state(), TFwUpgrade::TState::Transferring);
        r.answer(QByteArray(1, ACK));
        QCOMPARE(r.up.state(), TFwUpgrade::TState::Done);
        QCOMPARE(r.up.statusText(), resStr(QStringLiteral("resSuccess")));
        QCOMPARE(progress.size(), 3);
        QCOMPARE(progress.last().first().toInt(), 100);
        QVERIFY(r.ended(TFwUpgrade::TState::Done, resStr(QStringLiteral("resSuccess"))));
        // Nothing more goes out: no prompt, no block.
        QVERIFY(r.takeFor(500).isEmpty());
    }

    // Adapters hand the texts over in pieces: each is still answered once whole.
    void splitTextsAreAnswered_data() {
        QTest::addColumn<QList<int>>("menuCuts");
        QTest::addColumn<QList<int>>("confirmCuts");
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("16-byte pieces 50 ms apart") << every(16, kMenu.size()) << every(16, kConfirm.size()) << 50;
        QTest::newRow("cut inside the texts")
            << QList<int>{int(kMenu.indexOf("update firmware"))} << QList<int>{int(kConfirm.indexOf("or 'N'")), int(kConfirm.size() - 1)}
            << 60;
    }
    void splitTextsAreAnswered() {
        QFETCH(QList<int>, menuCuts);
        QFETCH(QList<int>, confirmCuts);
        QFETCH(int, pauseMs);
        Rig r;
        QVERIFY(r.up.start(r.pty.slavePath(), r.imagePath));
        QCOMPARE(r.takePrompts(1), QByteArray("H"));
        r.answerInPieces(kMenu, menuCuts, pauseMs);
        QCOMPARE(r.take(1), QByteArray("F"));
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkBootAnswered));
        r.answerInPieces(kConfirm, confirmCuts, pauseMs);
        QCOMPARE(r.take(1), QByteArray("Y"));
        // Answered once each: nothing else follows.
        QCOMPARE(r.takeFor(300), QByteArray());
        r.answer("C");
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkXModem));
    }

    // Two CAN from the device, in one chunk or two, at a block or at the end
    // of transmission: the upgrade fails and nothing more goes out.
    void deviceCancels_data() {
        QTest::addColumn<int>("atBlock");  // 1-based; 4: the end of transmission of a three-block image
        QTest::addColumn<QList<QByteArray>>("chunks");
        const QByteArray can(1, CAN);
        QTest::newRow("first block") << 1 << QList<QByteArray>{can + can};
        QTest::newRow("second block, two chunks") << 2 << QList<QByteArray>{can, can};
        QTest::newRow("with backspaces") << 2 << QList<QByteArray>{can + can + can + "\b\b\b"};
        QTest::newRow("end of transmission") << 4 << QList<QByteArray>{can + can};
    }
    void deviceCancels() {
        QFETCH(int, atBlock);
        QFETCH(QList<QByteArray>, chunks);
        Rig r;
        r.reachTransfer();
        for (int k = 1; k < atBlock; ++k) {
            QCOMPARE(r.take(133).size(), 133);
            r.ack();
        }
        QCOMPARE(r.take(atBlock == 4 ? 1 : 133).size(), atBlock == 4 ? 1 : 133);
        for (const QByteArray &c : chunks) r.answer(c);
        const QString text = resStr(QStringLiteral("resFwCancelled"));
        QVERIFY(r.ended(TFwUpgrade::TState::Failed, text));
        QVERIFY(logHas(r.up.logModel(), text));
        QVERIFY(r.takeFor(300).isEmpty());
    }

    // An answer lost on the line: the block goes again after the silence, and
    // the transfer finishes.
    void lostAnswerIsResent() {
        Rig r;
        r.up.setResendMs(200);
        r.reachTransfer();
        const TXModemQueue expected = xmodemQueue(r.img);
        QCOMPARE(r.take(133), expected[0]->SendChar);
        QCOMPARE(r.take(133, 2000), expected[0]->SendChar);
        r.ack();
        QCOMPARE(r.take(133), expected[1]->SendChar);
        r.ack();
        QCOMPARE(r.take(133), expected[2]->SendChar);
        r.ack();
        QCOMPARE(r.take(1), QByteArray(1, '\x04'));
        QCOMPARE(r.take(1, 2000), QByteArray(1, '\x04'));
        r.ack();
        QVERIFY(r.ended(TFwUpgrade::TState::Done, resStr(QStringLiteral("resSuccess"))));
    }

    // A device gone silent: ten resends of the item, then the failure; the
    // warnings count the whole silence.
    void silenceFailsAfterTenResends_data() {
        QTest::addColumn<bool>("atEnd");
        QTest::newRow("a block") << false;
        QTest::newRow("the end of transmission") << true;
    }
    void silenceFailsAfterTenResends() {
        QFETCH(bool, atEnd);
        Rig r(atEnd ? 100 : 300);
        r.up.setResendMs(250);
        r.up.setStallMs(1000);
        r.reachTransfer();
        const QByteArray first = r.take(133);
        QCOMPARE(first.size(), 133);
        if (atEnd) {
            r.ack();
            QCOMPARE(r.take(1), QByteArray(1, '\x04'));
        }
        const QByteArray item = atEnd ? QByteArray(1, '\x04') : first;
        QCOMPARE(r.take(int(item.size()) * 10, 8000), item.repeated(10));
        const QString text = atEnd ? resStr(QStringLiteral("resFwEotUnanswered")).arg(10)
                                   : resStr(QStringLiteral("resFwBlockUnanswered")).arg(1).arg(10);
        QTRY_VERIFY_WITH_TIMEOUT(r.ended(TFwUpgrade::TState::Failed, text), 3000);
        QVERIFY(logHas(r.up.logModel(), resStr(QStringLiteral("resFwNoAnswer")).arg(1)));
        QVERIFY(logHas(r.up.logModel(), resStr(QStringLiteral("resFwNoAnswer")).arg(2)));
        QVERIFY(r.takeFor(400).isEmpty());
    }

    // Once the bootloader has shown its menu no "H" may follow, even while the
    // dialogue sits in mode 2 or 4 for several prompt intervals.
    void promptingStopsAtTheMenu_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<int>("mode");
        QTest::newRow("menu") << kMenu << QByteArray("F") << int(TProcessState::LinkBootAnswered);
        QTest::newRow("menu amid other text") << QByteArray("junk") + kMenu + "more" << QByteArray("F")
                                              << int(TProcessState::LinkBootAnswered);
        QTest::newRow("lone C") << QByteArray("C") << QByteArray() << int(TProcessState::LinkXModem);
    }
    void promptingStopsAtTheMenu() {
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, sent);
        QFETCH(int, mode);
        Rig r;
        QVERIFY(r.up.start(r.pty.slavePath(), r.imagePath));
        QCOMPARE(r.takePrompts(2), QByteArray("HH"));
        r.answer(reply);
        QCOMPARE(int(processState().linkMode()), mode);
        QVERIFY(!r.up.promptTimer().isActive());
        // Prompts sent before the answer was read may still come; none after it.
        QByteArray after = r.takeFor(800);
        while (after.startsWith('H')) after.remove(0, 1);
        QCOMPARE(after, sent);
    }

    void promptingGoesOnWithoutAnswer() {
        Rig r;
        QVERIFY(r.up.start(r.pty.slavePath(), r.imagePath));
        // A chunk of two "C" is no request for data.
        r.answer("CC");
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkBootPrompt));
        QCOMPARE(r.takePrompts(3), QByteArray("HHH"));
        QCOMPARE(r.up.state(), TFwUpgrade::TState::Prompting);
    }

    void silentDeviceAndStubbornRefusalsAreReported() {
        Rig r;
        r.up.setStallMs(400);
        r.reachTransfer();
        const QByteArray block1 = r.take(133);
        QCOMPARE(block1.size(), 133);
        const QString stall = resStr(QStringLiteral("resFwNoAnswer")).arg(1);
        QTRY_VERIFY_WITH_TIMEOUT(logHas(r.up.logModel(), stall), 10000);
        // Still waiting: the block is not sent again without a refusal.
        QCOMPARE(r.up.state(), TFwUpgrade::TState::Transferring);
        const QString refused = resStr(QStringLiteral("resFwRefused")).arg(1).arg(10);
        for (int i = 1; i <= 10; ++i) {
            QVERIFY(!logHas(r.up.logModel(), refused));
            r.answer(QByteArray(1, NAK));
            QCOMPARE(r.take(133), block1);
        }
        QVERIFY(logHas(r.up.logModel(), refused));
        r.answer(QByteArray(1, ACK));
        QCOMPARE(r.take(133).mid(1, 2), QByteArray("\x02\xFD"));
        r.ack();
        QCOMPARE(r.take(133).size(), 133);
        r.ack();
        // The end of transmission refused is named as such, not as a block.
        for (int i = 1; i <= 10; ++i) {
            QCOMPARE(r.take(1), QByteArray(1, '\x04'));
            r.answer(QByteArray(1, NAK));
        }
        QVERIFY(logHas(r.up.logModel(), resStr(QStringLiteral("resFwEotRefused")).arg(10)));
    }

    // While prompting or transferring the image cannot change and the
    // upgrade cannot start again.
    void busyRefusesImageAndStart() {
        Rig r;
        QVERIFY(r.up.start(r.pty.slavePath(), r.imagePath));
        QVERIFY(r.up.isBusy());
        const auto before = r.up.transfer().queue().size();
        QVERIFY(!r.up.loadImage(r.imagePath));
        QVERIFY(!r.up.start(r.pty.slavePath(), r.imagePath));
        r.up.clearImage();
        QCOMPARE(r.up.transfer().queue().size(), before);
        // Closing ends it all: port closed, timers stopped.
        r.takeFor(200);
        r.up.stop();
        QVERIFY(!r.up.comm().OpenStatus());
        QVERIFY(!r.up.promptTimer().isActive());
        QVERIFY(!r.up.sendTimer().isActive());
        QVERIFY(!r.up.isBusy());
        QVERIFY(r.takeFor(400).isEmpty());
    }

    void stopEndsATransfer() {
        Rig r;
        r.reachTransfer();
        QCOMPARE(r.take(133).size(), 133);
        r.up.stop();
        QVERIFY(r.ended(TFwUpgrade::TState::Idle, resStr(QStringLiteral("resPlsWait"))));
    }

    // The operator gives up: the same end as a stop, with a warning for every log.
    void abandonEndsAndTells() {
        Rig r;
        QVERIFY(!r.up.abandon());
        r.reachTransfer();
        QSignalSpy told(&r.up, &TFwUpgrade::abandoned);
        QVERIFY(r.up.abandon());
        const QString text = resStr(QStringLiteral("resFwAbandoned"));
        QVERIFY(r.ended(TFwUpgrade::TState::Idle, text));
        QVERIFY(logHas(r.up.logModel(), text));
        QCOMPARE(told.size(), 1);
    }

    // Refused before the port opens, with the file named and the reason in our own words.
    void unreadableImage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");  // empty: the line is the empty-file text
        QTest::newRow("missing file") << "missing.bin" << "resFwFileMissing";
        QTest::newRow("a folder") << "folder" << "resFwFileNotPlain";
        QTest::newRow("an empty file") << "empty.bin" << "";
        QTest::newRow("a pipe") << "pipe.bin" << "resFwFileNotPlain";
        QTest::newRow("a 1 GB file") << "huge.bin" << "resFwFileTooLarge";
    }
    void unreadableImage() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        Rig r;
        QVERIFY(QDir(r.dir.path()).mkpath(QStringLiteral("folder")));
        QFile empty(r.dir.filePath(QStringLiteral("empty.bin")));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // A pipe nobody writes to would hold an open that waits for a writer.
        QCOMPARE(::mkfifo(QFile::encodeName(r.dir.filePath(QStringLiteral("pipe.bin"))).constData(), 0600), 0);
        // Sparse: a gigabyte on the disk's word only, never read.
        QFile huge(r.dir.filePath(QStringLiteral("huge.bin")));
        QVERIFY(huge.open(QIODevice::WriteOnly) && huge.resize(qint64(1) << 30));
        huge.close();
        QVERIFY(r.up.loadImage(r.imagePath));
        const QString path = r.dir.filePath(name);
        QVERIFY(!r.up.start(r.pty.slavePath(), path));
        QVERIFY(r.up.transfer().isEmpty());
        QVERIFY(!r.up.comm().OpenStatus());
        QVERIFY(!r.up.isBusy());
        QVERIFY(r.up.statusText() != resStr(QStringLiteral("resSuccess")));
        QString why = resStr(reason);
        if (name == QLatin1String("huge.bin"))
            why = why.arg(QString::number(qint64(1) << 30), QString::number(MaxFirmwareImageBytes));
        const QString line = reason.isEmpty() ? resStr(QStringLiteral("resFwFileEmpty")).arg(path)
                                              : resStr(QStringLiteral("resFwFileError")).arg(path, why);
        QVERIFY2(logHas(r.up.logModel(), line), qPrintable(line));
        QCOMPARE(r.up.statusText(), line);
        // Nothing reached the line.
        QVERIFY(r.takeFor(200).isEmpty());
    }

    void portThatDoesNotOpen() {
        Rig r;
        const QString port = r.dir.filePath(QStringLiteral("no-such-port"));
        QVERIFY(!r.up.start(port, r.imagePath));
        QVERIFY(r.ended(TFwUpgrade::TState::Failed, resStr(QStringLiteral("resCommError"))));
        QVERIFY(logHas(r.up.logModel(), port + QStringLiteral(" Open Failure ")));
        QVERIFY(!r.up.promptTimer().isActive());
        QVERIFY(!r.up.isBusy());
    }

    // However an upgrade ends, from whichever step, the line is the main
    // window's again: left in a mode of the bootloader's dialogue, its
    // answers would go to nobody.
    void linkModeIsModbusAfterEveryEnding_data() {
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("ending");
        for (const char *stage : {"prompting", "menu answered", "transferring"})
            for (const char *ending : {"stop", "abandon", "port lost"})
                QTest::addRow("%s, %s", stage, ending) << QString::fromLatin1(stage) << QString::fromLatin1(ending);
    }
    void linkModeIsModbusAfterEveryEnding() {
        QFETCH(QString, stage);
        QFETCH(QString, ending);
        Rig r;
        if (stage == QLatin1String("transferring")) {
            r.reachTransfer();
        } else {
            QVERIFY(r.up.start(r.pty.slavePath(), r.imagePath));
            QCOMPARE(r.takePrompts(1), QByteArray("H"));
            if (stage == QLatin1String("menu answered")) {
                r.answer(kMenu);
                QCOMPARE(r.take(1), QByteArray("F"));
                QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkBootAnswered));
            }
        }
        QVERIFY(r.up.isBusy());
        if (ending == QLatin1String("stop")) {
            r.up.stop();
        } else if (ending == QLatin1String("abandon")) {
            QVERIFY(r.up.abandon());
        } else {
            const int devnull = ::open("/dev/null", O_RDWR);
            QVERIFY(devnull >= 0);
            QVERIFY(::dup2(devnull, r.pty.masterFd()) >= 0);
            ::close(devnull);
            QTRY_COMPARE_WITH_TIMEOUT(r.up.state(), TFwUpgrade::TState::Failed, 10000);
        }
        QVERIFY(!r.up.isBusy());
        QVERIFY(!r.up.comm().OpenStatus());
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
    }

    void lostPortFailsTheUpgrade() {
        Rig r;
        r.reachTransfer();
        QCOMPARE(r.take(133).size(), 133);
        // The device end goes away: its descriptor now leads to /dev/null, so the
        // pseudo-terminal hangs up while the pair's bookkeeping stays sound.
        const int devnull = ::open("/dev/null", O_RDWR);
        QVERIFY(devnull >= 0);
        QVERIFY(::dup2(devnull, r.pty.masterFd()) >= 0);
        ::close(devnull);
        QTRY_COMPARE_WITH_TIMEOUT(r.up.state(), TFwUpgrade::TState::Failed, 10000);
        QVERIFY(r.ended(TFwUpgrade::TState::Failed, resStr(QStringLiteral("resFwPortLost"))));
        // The port vanished: our own words, no stale system text.
        QVERIFY(logHas(r.up.logModel(), resStr(QStringLiteral("resSerialLost")).arg(r.pty.slavePath())));
    }
};

QTEST_GUILESS_MAIN(TstFwUpgrade)
#include "tst_fw_upgrade.moc"
