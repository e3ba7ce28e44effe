/*
 * Drives the upgrade window through its widgets, with a pseudo-terminal in place of the device.
 * Controls are looked up by object name, and the port lister, file chooser and abandon question
 * are replaced by lambdas where a test needs to steer them. The checks then go past the widgets to
 * the upgrade object, its transfer queue and the logs. Link mode and text registry are shared by
 * the whole process, so they are reset around each test. The last test plays the bootloader byte
 * by byte, so its reads and writes must keep their order.
 */
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/builtin_language.h"
#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "support/pty_pair.h"
#include "ui/frm_fw_up.h"

namespace {

// findChild returns null both for an unknown name and for a control of another type. Callers use
// the result unchecked, so the warning is what names the control at fault.
template <typename T>
T *child(QWidget *w, const char *name) {
    T *c = w->findChild<T *>(QLatin1String(name));
    if (!c) qWarning("no control %s", name);
    return c;
}

// The texts are registered before the locale is switched. The registry is a singleton that
// outlives the test, so cleanup() has to undo both steps.
void useChinese() {
    TResourceStrings &reg = TResourceStrings::instance();
    for (const TBuiltinTranslation &t : builtinChineseTranslations())
        reg.setText(QString::fromLatin1(t.name), QString::fromUtf8(t.text));
    reg.setActiveLocale(2052);
}

// True only if the whole array was accepted. An empty array gives 0 == 0 and leaves an empty file,
// which the empty-file row relies on. The QFile closes on return, so the bytes are flushed before
// the window reads them.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// What the tool wrote; prompts sent before the device's answer was read are passed over.
QByteArray takeFrom(PtyPair &pty, int count, bool skipPrompts = true) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    // Each pass asks only for the bytes still short, so later output stays in the terminal for the
    // next call. If 133 bytes are wanted and an 'H' arrives with 132 others, the 'H' is dropped
    // and the next pass fetches one more. After 10 seconds the short result is returned and the
    // caller's comparison fails.
    while (out.size() < count && t.elapsed() < 10000) {
        QTest::qWait(5);
        out += pty.read(count - int(out.size()), 1);
        // Only leading prompts are dropped. An XModem block starts with 0x01, so an 'H' inside its
        // data is kept.
        if (skipPrompts)
            while (out.startsWith('H')) out.remove(0, 1);
    }
    return out;
}

}  // namespace

class TstFrmFwUp : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { processState().reset(); }
    // Runs after each data row too, so a Chinese row cannot leak its texts into the next one.
    void cleanup() {
        TResourceStrings::instance().resetAll();
        TResourceStrings::instance().setActiveLocale(0);
    }

    void captions_data() {
        QTest::addColumn<bool>("chinese");
        QTest::addColumn<QStringList>("texts");  // title, port label, file label, button, first step, status
        QTest::newRow("English") << false
                                 << QStringList{"FW Update", "Serial Port:", "FW path:", "Start Update", "[Update Step]",
                                                "Not Start"};
        QTest::newRow("Chinese") << true
                                 << QStringList{"固件升级", "串口号：", "固件路径：", "开始升级", "【升级步骤】", "未开始"};
    }
    void captions() {
        QFETCH(bool, chinese);
        QFETCH(QStringList, texts);
        // The language is active before the window exists: this checks the captions it comes up
        // with, not a switch in an open window.
        if (chinese) useChinese();
        TFrmFwUp w;
        w.show();
        QCOMPARE(w.objectName(), QStringLiteral("FrmFwUp"));
        QCOMPARE(w.windowTitle(), texts[0]);
        QCOMPARE(child<QLabel>(&w, "cxLabelComNo")->text(), texts[1]);
        QCOMPARE(child<QLabel>(&w, "cxLabelFirmPath")->text(), texts[2]);
        QCOMPARE(child<QPushButton>(&w, "cxButtonFwUp")->text(), texts[3]);
        QCOMPARE(child<QLabel>(&w, "dxStatusBar1Panel")->text(), texts[5]);
        const TLogModel &log = w.upgrade().logModel();
        QCOMPARE(log.lineCount(), 4);
        QCOMPARE(log.lineText(0), texts[4]);
        // resStr follows the active language, so these two lines are checked against the registry,
        // while the texts above are spelled out in the table.
        QCOMPARE(log.lineText(1), resStr(QStringLiteral("resSelect")));
        QCOMPARE(log.lineText(3), resStr(QStringLiteral("resRstartReload")));
    }

    void portBoxRefillsAndKeepsTypedText() {
        TFrmFwUp w;
        QStringList ports{"ttyS0"};
        // Captured by reference, so assigning to ports below changes what the window gets the next
        // time it asks.
        w.portLister = [&ports] { return ports; };
        w.show();
        auto *box = child<QComboBox>(&w, "cxComboBoxComNo");
        box->setEditText(QStringLiteral("/dev/pts/99"));
        ports = {"ttyS0", "ttyUSB3"};
        QTest::mousePress(box->lineEdit(), Qt::LeftButton);
        QTest::mouseRelease(box->lineEdit(), Qt::LeftButton);
        // The press alone brings in the new list. Exactly two entries: those of an earlier listing
        // must not remain beside the new ones.
        QCOMPARE(box->count(), 2);
        QCOMPARE(box->itemText(1), QStringLiteral("ttyUSB3"));
        // The typed path is in neither list, so a refill that selected an entry would lose it.
        QCOMPARE(box->currentText(), QStringLiteral("/dev/pts/99"));
    }

    // The file box's tool tip follows its text; a cancelled choice reads the
    // file named again, so the queue always matches it.
    void browsing() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.bin"));
        QVERIFY(writeFile(a, QByteArray(300, 'a')));
        TFrmFwUp w;
        QString answer = a;
        w.chooseFile = [&answer](QWidget *, const QString &) { return answer; };
        w.show();
        auto *file = child<QLineEdit>(&w, "cxButtonEditFirmPath");
        QTest::mouseClick(child<QToolButton>(&w, "cxButtonEditFirmPathBrowse"), Qt::LeftButton);
        QCOMPARE(file->text(), a);
        QCOMPARE(file->toolTip(), a);
        // 300 bytes need three 128-byte blocks (2 * 128 = 256 is too few), and the end of
        // transmission is queued as one more item.
        QCOMPARE(int(w.upgrade().transfer().queue().size()), 3 + 1);

        QVERIFY(writeFile(a, QByteArray(100, 'b')));
        // An empty answer stands for a cancelled choice. The file has just been rewritten under
        // the same name, so a queue left over from the first reading would still hold four items.
        answer.clear();
        QTest::mouseClick(child<QToolButton>(&w, "cxButtonEditFirmPathBrowse"), Qt::LeftButton);
        QCOMPARE(file->text(), a);
        QCOMPARE(int(w.upgrade().transfer().queue().size()), 1 + 1);
        // The data follows three header bytes: the start byte, the block number and its
        // complement.
        QCOMPARE(w.upgrade().transfer().queue().front()->SendChar.mid(3, 100), QByteArray(100, 'b'));

        // Cancelled with nothing named: nothing queued.
        file->clear();
        QCOMPARE(file->toolTip(), QString());
        QTest::mouseClick(child<QToolButton>(&w, "cxButtonEditFirmPathBrowse"), Qt::LeftButton);
        QVERIFY(w.upgrade().transfer().isEmpty());
    }

    // The file's faults in the active language, the file named; nothing starts.
    void fileFaultsInChinese_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("words");
        QTest::newRow("missing") << "missing.bin" << "文件不存在";
        QTest::newRow("empty") << "empty.bin" << "是空文件";
        QTest::newRow("a folder") << "" << "不是普通文件";
    }
    void fileFaultsInChinese() {
        QFETCH(QString, name);
        QFETCH(QString, words);
        useChinese();
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.bin")), QByteArray()));
        // The folder row has no name and uses the temporary directory itself. Nothing creates
        // missing.bin.
        const QString path = name.isEmpty() ? dir.path() : dir.filePath(name);
        PtyPair pty;
        QVERIFY(pty.isValid());
        TFrmFwUp w;
        w.show();
        // The port is a working one, so a refusal can only come from the file.
        child<QComboBox>(&w, "cxComboBoxComNo")->setEditText(pty.slavePath());
        child<QLineEdit>(&w, "cxButtonEditFirmPath")->setText(path);
        QTest::mouseClick(child<QPushButton>(&w, "cxButtonFwUp"), Qt::LeftButton);
        const TLogModel &log = w.upgrade().logModel();
        bool said = false;
        // Path and reason must stand on the same line; found on two separate lines they do not
        // count.
        for (int i = 0; i < log.lineCount(); ++i)
            said = said || (log.lineText(i).contains(path) && log.lineText(i).contains(words));
        QVERIFY(said);
        QVERIFY(!w.upgrade().comm().OpenStatus());
        QVERIFY(child<QPushButton>(&w, "cxButtonFwUp")->isEnabled());
        QVERIFY(child<QLabel>(&w, "dxStatusBar1Panel")->text() != QStringLiteral("升级成功，请重新上电"));
    }

    // During the upgrade the image and the start are out of reach; the
    // progress shows in percent; closing the window asks first, then ends it
    // all and leaves a line in the main log.
    void duringTheUpgrade() {
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.bin"));
        // Exactly two full blocks, so one acknowledged block is 50 percent.
        QVERIFY(writeFile(a, QByteArray(256, 'x')));
        PtyPair pty;
        QVERIFY(pty.isValid());
        TFrmFwUp w;
        w.upgrade().promptTimer().setInterval(100);
        TLogModel mainLogModel;
        TRichEditCtrl mainLog(&mainLogModel, QStringLiteral("main"));
        w.setMainLog(&mainLog);
        bool leave = false;
        int asked = 0;
        // Reads leave by reference: the same handler declines first and agrees once the flag is
        // set, and asked shows that each attempt put the question once.
        w.confirmAbandon = [&](QWidget *) {
            ++asked;
            return leave;
        };
        w.show();
        child<QComboBox>(&w, "cxComboBoxComNo")->setEditText(pty.slavePath());
        child<QLineEdit>(&w, "cxButtonEditFirmPath")->setText(a);
        auto *start = child<QPushButton>(&w, "cxButtonFwUp");
        auto *browse = child<QToolButton>(&w, "cxButtonEditFirmPathBrowse");
        QTest::mouseClick(start, Qt::LeftButton);
        QCOMPARE(child<QLabel>(&w, "dxStatusBar1Panel")->text(), resStr(QStringLiteral("resRepower")));
        QVERIFY(!start->isEnabled());
        QVERIFY(!browse->isEnabled());
        QVERIFY(child<QLineEdit>(&w, "cxButtonEditFirmPath")->isReadOnly());

        // Here the prompt itself is awaited, so it must not be skipped. The device may answer only
        // after it.
        QCOMPARE(takeFrom(pty, 1, false), QByteArray("H"));
        QVERIFY(pty.write("C"));  // a bootloader that asks for data at once
        QTRY_COMPARE(processState().linkMode(), quint8(TProcessState::LinkXModem));
        // The two \"C\" must arrive as separate chunks. The first only moves the dialogue to the
        // transfer stage, and the second requests the first block.
        QTest::qWait(100);
        QVERIFY(pty.write("C"));
        QCOMPARE(takeFrom(pty, 133).size(), 133);
        QVERIFY(pty.write("\x06"));
        // A block is 3 header bytes, 128 of data and a 2-byte CRC. Getting the second one shows
        // that the ACK was taken, and it stays unacknowledged, which holds the progress at one of
        // two.
        QCOMPARE(takeFrom(pty, 133).size(), 133);
        auto *progress = child<QProgressBar>(&w, "cxProgressBar1");
        QTRY_COMPARE(progress->value(), 50);
        QCOMPARE(progress->text(), QStringLiteral("50%"));
        QVERIFY(!start->isEnabled());

        // Declined: nothing changes.
        w.reject();
        QCOMPARE(asked, 1);
        QVERIFY(w.isVisible());
        QVERIFY(w.upgrade().isBusy());
        QCOMPARE(mainLogModel.lineCount(), 0);

        leave = true;
        // Escape must take the same route as reject() above: ask first, then close.
        QTest::keyClick(&w, Qt::Key_Escape);
        QCOMPARE(asked, 2);
        QVERIFY(!w.isVisible());
        const QString abandoned = resStr(QStringLiteral("resFwAbandoned"));
        bool told = false;
        for (int i = 0; i < mainLogModel.lineCount(); ++i) told = told || mainLogModel.lineText(i).contains(abandoned);
        QVERIFY(told);
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
        QVERIFY(!w.upgrade().comm().OpenStatus());
        QVERIFY(!w.upgrade().sendTimer().isActive());
        QVERIFY(!w.upgrade().promptTimer().isActive());
        QVERIFY(start->isEnabled());
        QVERIFY(browse->isEnabled());
    }
};

// The window needs a full QApplication, which this macro creates. The moc file is included because
// the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstFrmFwUp)
#include "tst_frm_fw_up.moc"
