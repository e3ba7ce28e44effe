// However the upgrade window ends, the main window's line is Modbus again:
// a console frame sent right after gets its answer in the main log.
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "app/main_controller.h"
#include "app/serial_fields.h"
#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/manual_console.h"
#include "firmware/fw_upgrade.h"
#include "link/comm_ctrl.h"
#include "shell_fixture.h"
#include "support/sim_process.h"
#include "ui/frm_fw_up.h"

namespace {

enum class Ending { Success, DeviceCancelled, ClosedMidTransfer, EscapeWhilePrompting };

// Finds an entry of the given kind; an empty text accepts any. Continuation lines are skipped, so
// an entry spanning several lines is matched once, at its first line, by its whole text.
bool hasLine(const TLogModel &log, int kind, const QString &text = QString()) {
    for (int i = 0; i < log.lineCount(); ++i)
        if (log.lineStyle(i).kind == kind && !log.continuesEntry(i) && (text.isEmpty() || log.entryText(i) == text))
            return true;
    return false;
}

}  // namespace

// Each row starts a simulator, brings up the main controller and runs the upgrade window inside
// the controller's own button handler. Afterwards the controller opens the same serial path and
// has to get a Modbus answer, which fails if the link mode was left in the bootloader's dialogue.
class TstFwConsole : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void consoleAnswersAfterTheWindow_data() {
        QTest::addColumn<int>("ending");
        QTest::addColumn<QStringList>("simArgs");
        const QStringList boot{"--no-tcp", "--no-udp", "--bootloader", "--restart-ms", "200"};
        QTest::newRow("success") << int(Ending::Success) << boot;
        QTest::newRow("device cancelled") << int(Ending::DeviceCancelled) << boot + QStringList{"--cancel-at", "2"};
        // Closed mid-transfer: the dialog's own test, on a pseudo-terminal.
        QTest::newRow("Escape while prompting")
            << int(Ending::EscapeWhilePrompting) << QStringList{"--no-tcp", "--no-udp", "--boot-window-ms", "0"};
    }
    void consoleAnswersAfterTheWindow() {
        QFETCH(int, ending);
        QFETCH(QStringList, simArgs);
        const auto end = Ending(ending);
        ShellFixture fx;
        QVERIFY(fx.write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=11\r\n"));
        // Cfg.ini has to be written before this call, and both come before the controller is
        // created.
        loadStartupSettings();
        SimProcess sim;
        QVERIFY2(sim.start(simArgs), qPrintable(sim.errorString()));
        const QString image = fx.path(QStringLiteral("fw.bin"));
        // Twenty blocks, so a cancel at block 2 falls well before the end.
        QVERIFY(fx.write(QStringLiteral("fw.bin"), QByteArray(20 * 128, 'x')));

        TMainController c;
        c.FormCreate();
        QVERIFY(c.FormShow({}));
        int asked = 0;
        // A failed check inside the lambda returns from the lambda only, and the test goes on with
        // the checks after it. The window is destroyed when the lambda ends, before the console
        // uses the line.
        c.dxBarLargeButtonFwUpClick([&] {
            TFrmFwUp w;
            w.setMainLog(c.logCtrl());
            // Counts the question and always agrees, since the incremented value is at least 1.
            w.confirmAbandon = [&asked](QWidget *) { return ++asked > 0; };
            TFwUpgrade &up = w.upgrade();
            up.promptTimer().setInterval(200);
            w.show();
            w.findChild<QComboBox *>(QStringLiteral("cxComboBoxComNo"))->setEditText(sim.serialPath());
            w.findChild<QLineEdit *>(QStringLiteral("cxButtonEditFirmPath"))->setText(image);
            QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cxButtonFwUp")), Qt::LeftButton);
            switch (end) {
            case Ending::Success:
                QTRY_COMPARE_WITH_TIMEOUT(up.state(), TFwUpgrade::TState::Done, 20000);
                break;
            case Ending::DeviceCancelled:
                QTRY_COMPARE_WITH_TIMEOUT(up.state(), TFwUpgrade::TState::Failed, 20000);
                QCOMPARE(up.statusText(), resStr(QStringLiteral("resFwCancelled")));
                break;
            case Ending::ClosedMidTransfer:
                QTRY_VERIFY_WITH_TIMEOUT(up.progress() > 0, 20000);
                QVERIFY(up.isBusy());
                break;
            case Ending::EscapeWhilePrompting:
                QTRY_VERIFY_WITH_TIMEOUT(up.promptTimer().isActive(), 5000);
                // Longer than one 200 ms prompt interval, so the window is left with prompting
                // well under way.
                QTest::qWait(300);
                break;
            }
            if (end == Ending::EscapeWhilePrompting) QTest::keyClick(&w, Qt::Key_Escape);
            else w.close();
            QVERIFY(!w.isVisible());
        });
        const bool midTransfer = end == Ending::ClosedMidTransfer;
        // Only leaving a transfer is asked about and recorded.
        QCOMPARE(asked, midTransfer ? 1 : 0);
        // Comparing with midTransfer checks both directions: the warning must be there after an
        // abandoned transfer and must be absent after the other endings.
        QCOMPARE(hasLine(c.logModel(), ltWarn, resStr(QStringLiteral("resFwAbandoned"))), midTransfer);
        QCOMPARE(processState().linkMode(), quint8(TProcessState::LinkModbus));
        // Left in its bootloader, the device is powered up again by the operator.
        if (end == Ending::ClosedMidTransfer) sim.command(QStringLiteral("restart"));

        c.serialFields().setText(TSerialFields::CommName, sim.serialPath());
        QVERIFY(c.ActionUartOpen());
        // A restarting controller is quiet for a moment: the frame goes again until one is answered.
        for (int i = 0; i < 20 && !hasLine(c.logModel(), ltRxOk); ++i) {
            // In Modbus terms this asks unit 1, with function 3, for one holding register at
            // 0x00B4 (180). The text carries no checksum. Up to 20 attempts 250 ms apart give the
            // device about five seconds to answer.
            QCOMPARE(c.console().cxButtonSendAddCRCClick(QStringLiteral("01 03 00 B4 00 01")), TConsoleFrame::Frame);
            QTest::qWait(250);
        }
        QVERIFY(hasLine(c.logModel(), ltRxOk));
    }
};

// The window and the controller's log control need a QApplication, so the variant without a GUI
// would not do here.
QTEST_MAIN(TstFwConsole)
#include "tst_fw_console.moc"
