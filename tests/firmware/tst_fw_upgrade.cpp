// The upgrade driven from bytes alone: the test plays the bootloader on the
// other side of a pseudo-terminal.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "support/pty_pair.h"

namespace {

const QByteArray kMenu =
    "\r\n========== Bootloader V1.0 ==========\r\n'H': show this menu\r\n'F': update firmware\r\n"
    "'R': run the application\r\n=====================================\r\n>";
const QByteArray kConfirm = "Sure to update, 'Y' or 'N'\r\n>";
const char ACK = 0x06, NAK = 0x15;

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
        // Nothing more goes out: no prompt, no block.
        QVERIFY(r.takeFor(500).isEmpty());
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
        QVERIFY(!r.up.comm().OpenStatus());
        QVERIFY(!r.up.sendTimer().isActive());
        QCOMPARE(r.up.state(), TFwUpgrade::TState::Idle);
    }

    void unreadableImage_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing file") << "missing.bin";
        QTest::newRow("a folder") << "folder";
    }
    void unreadableImage() {
        QFETCH(QString, name);
        Rig r;
        QVERIFY(QDir(r.dir.path()).mkpath(QStringLiteral("folder")));
        QVERIFY(r.up.loadImage(r.imagePath));
        const QString path = r.dir.filePath(name);
        QVERIFY(!r.up.start(r.pty.slavePath(), path));
        QVERIFY(r.up.transfer().isEmpty());
        QVERIFY(!r.up.comm().OpenStatus());
        QVERIFY(!r.up.isBusy());
        bool named = false;
        for (int i = 0; i < r.up.logModel().lineCount(); ++i) {
            const QString line = r.up.logModel().lineText(i);
            named = named || (line.contains(path) && line.size() > path.size() + 10);
        }
        QVERIFY(named);
    }

    void portThatDoesNotOpen() {
        Rig r;
        const QString port = r.dir.filePath(QStringLiteral("no-such-port"));
        QVERIFY(!r.up.start(port, r.imagePath));
        QCOMPARE(r.up.statusText(), resStr(QStringLiteral("resCommError")));
        QVERIFY(logHas(r.up.logModel(), port + QStringLiteral(" Open Failure ")));
        QVERIFY(!r.up.promptTimer().isActive());
        QVERIFY(!r.up.isBusy());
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
        QCOMPARE(r.up.statusText(), resStr(QStringLiteral("resFwPortLost")));
        QVERIFY(!r.up.sendTimer().isActive());
        QVERIFY(!r.up.comm().OpenStatus());
    }
};

QTEST_GUILESS_MAIN(TstFwUpgrade)
#include "tst_fw_upgrade.moc"
