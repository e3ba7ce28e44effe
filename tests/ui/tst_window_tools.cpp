// The main window's profile buttons and dialogs, the log view's find bar,
// context menu and save, and the trend window, on screen.
#include <QAction>
#include <QCheckBox>
#include <QChart>
#include <QXYSeries>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QValueAxis>
#include <cmath>

#include "app/main_controller.h"
#include "app/serial_fields.h"
#include "app/shell_fixture.h"
#include "base/log_model.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/profile_diff.h"
#include "control/profile_diff_model.h"
#include "control/profile_session.h"
#include "control/trend_model.h"
#include "registers/device_road.h"
#include "registers/param_grid.h"
#include "registers/point_states.h"
#include "registers/register_map.h"
#include "support/sim_process.h"
#include "ui/frm_main.h"
#include "ui/log_view.h"
#include "ui/log_view_tools.h"
#include "ui/profile_dialogs.h"
#include "ui/profile_tools.h"
#include "ui/trend_tools.h"
#include "ui/trend_widget.h"

namespace {

// Looks through the whole tree below `o`, not just its direct children. A missing name ends the
// run through qFatal, so callers use the result without a null check. QVERIFY is no choice here,
// since it returns without a value and this function must return one.
template <typename T>
T *child(QObject *o, const char *name) {
    T *c = o->findChild<T *>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

// The total of "N of M".
int matchTotal(const TLogViewTools *tools) { return tools->matchLabel()->text().section(QLatin1Char(' '), -1).toInt(); }

// Answers the next question box with `button` as soon as it shows.
void answerQuestion(QMessageBox::StandardButton button) {
    // The timer has no parent and frees itself once it has found a box. Call this before the
    // action that asks: the box blocks its caller, and only the event loop running inside it lets
    // the timer tick.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, button] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) return;
        // Deferred deletion, because this code still runs inside the timer's own signal. An early
        // tick that finds no box returns above and leaves the timer running for the next try.
        timer->deleteLater();
        box->button(button)->click();
    });
    timer->start(20);
}

// A copy of the log text in row order, so later appends or a clear do not change a list already
// taken.
QStringList modelLines(const TLogModel &m) {
    QStringList out;
    for (int i = 0; i < m.lineCount(); ++i) out << m.lineText(i);
    return out;
}

}  // namespace

// Drives a real main window through its buttons, keys and actions. Around each test init() builds
// the settings, controller and window anew and cleanup() takes them down, so no test sees
// another's grid or log. Tests that need a device call openSim() first and, where they need
// parameter values, readController() after it; the others work on the models directly.
class TstWindowTools : public QObject {
    Q_OBJECT

private:
    // Declared in the order they are built: the window gets a raw pointer to the controller, so
    // the controller must outlive it.
    std::unique_ptr<ShellFixture> fx;
    std::unique_ptr<TMainController> ctl;
    std::unique_ptr<TFrmMain> frm;
    SimProcess sim;

    // The window on a simulated TR4-LW's line, as the operator opens the port.
    bool openSim() {
        // Only tests that need a line start the simulator. On failure the reason goes to the test
        // output and the caller's QVERIFY ends the test.
        if (!sim.start({QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--voltage"), QStringLiteral("--no-udp"), QStringLiteral("--no-tcp")})) {
            qWarning("%s", qPrintable(sim.errorString()));
            return false;
        }
        // The port name has to be in the field before the open action runs, as it would be for an
        // operator.
        ctl->serialFields().setText(TSerialFields::CommName, sim.serialPath());
        if (!ctl->ActionUartOpen()) return false;
        processState().setCurrentDevId(1);
        return true;
    }
    // "读取参数", until the queue has run empty.
    bool readController() {
        // The click only starts the reads; they are carried out while qWait runs the event loop.
        // True means that the queue has emptied within 60 seconds, not that every read was
        // answered.
        ctl->road().dxBarLargeButtonQueryClick();
        QDeadlineTimer deadline(60000);
        while (!ctl->road().queue().isEmpty() && !deadline.hasExpired()) QTest::qWait(20);
        return ctl->road().queue().isEmpty();
    }
    // Asks the simulator itself, past the application, so a test can tell what really reached the
    // device. Section 2 onwards drops the first two words of the reply: "a b 9000" gives "9000".
    // The result is text, so callers compare it with strings.
    QString simRegister(int address) { return sim.request(QStringLiteral("get hr %1 1").arg(address)).section(QLatin1Char(' '), 2); }

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ShellFixture>();
        // The settings must be on disk before loadStartupSettings() reads them, and be loaded
        // before the controller is made. Kind 13 is what the profile tests compare against, and
        // locale 0 gives the English captions the tests spell out.
        QVERIFY(fx->write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n[System]\r\nLocale=0\r\n"));
        loadStartupSettings();
        ctl = std::make_unique<TMainController>();
        ctl->setInstanceCounter([] { return 2; });
        frm = std::make_unique<TFrmMain>(ctl.get());
        frm->show();
        QTRY_VERIFY(ctl->isShown());
        // Being shown is not enough: focus and shortcuts such as Ctrl+F need the active window.
        QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    }
    void cleanup() {
        // Reverse order of construction: the window goes before the controller it points to, and
        // the fixture last. The simulator is a plain member shared by all tests, so it is stopped
        // here for the next one to start afresh.
        sim.stop();
        frm.reset();
        ctl.reset();
        fx.reset();
    }

    void logFindSteps() {
        TLogModel &model = ctl->logModel();
        model.clear();
        // Rows 1 and 3 hold the searched bytes, row 3 in lower case, so "1 of 2" also shows that
        // the search ignores case. Row 0 shares only its first bytes with them and must not count.
        for (const char *line : {"01 03 00 B3 ", "01 03 02 5A 4D ", "x", "01 03 02 5a 4d ", "y"})
            model.appendLine(QString::fromLatin1(line), TLogModel::TLineStyle{});
        TLogView *view = frm->logView();
        TLogViewTools *tools = frm->logTools();
        QVERIFY(!tools->isVisible());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(tools->isVisible());
        QTest::keyClicks(tools->findEdit(), QStringLiteral("5A 4D"));
        // Return finds the first match, F3 goes on to the next and Shift+F3 back. The current row
        // and the label are both checked, since they must agree.
        QTest::keyClick(tools->findEdit(), Qt::Key_Return);
        QCOMPARE(view->currentIndex().row(), 1);
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("1 of 2"));
        QTest::keyClick(tools->findEdit(), Qt::Key_F3);
        QCOMPARE(view->currentIndex().row(), 3);
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("2 of 2"));
        QTest::keyClick(tools->findEdit(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(view->currentIndex().row(), 1);
        // New text set while a match is current: the old "1 of 2" must not remain when nothing is
        // found.
        tools->findEdit()->setText(QStringLiteral("FF FF"));
        tools->findNext();
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("No match"));
    }

    void logFindDuringLiveRefresh() {
        QVERIFY(openSim());
        TLogModel &model = ctl->logModel();
        TLogView *view = frm->logView();
        TLogViewTools *tools = frm->logTools();
        ctl->road().setRefreshInterval(200);
        ctl->road().setAutoRefresh(true);
        // More than three screens of lines, so that the view has room to stand away from the end
        // while new lines arrive.
        QTRY_VERIFY_WITH_TIMEOUT(model.lineCount() > 3 * view->visibleRows(), 20000);
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QTest::keyClicks(tools->findEdit(), QStringLiteral("Rx <-"));
        QTest::keyClick(tools->findEdit(), Qt::Key_Return);
        // The baseline for everything below: the row found, the scroll position and the count at
        // this moment.
        const int found = view->currentIndex().row();
        const int top = view->topRow();
        const int total = matchTotal(tools);
        // The match must be on screen. The range excludes its end: with top 40 and 20 visible
        // rows, rows 40 to 59 pass.
        QVERIFY(found >= top && found < top + view->visibleRows());
        // The ordinal is read from the label and not assumed, as it depends on where the search
        // began.
        const QString ordinal = tools->matchLabel()->text().section(QLatin1Char(' '), 0, 0);
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("%1 of %2").arg(ordinal).arg(total));
        // Answers keep coming: the count follows them, the view stays.
        QTRY_VERIFY_WITH_TIMEOUT(matchTotal(tools) >= total + 3, 10000);
        // New answers are appended below the match, so only the total may grow: "4 of 12" becomes
        // "4 of 15".
        QCOMPARE(tools->matchLabel()->text().section(QLatin1Char(' '), 0, 0), ordinal);
        QCOMPARE(view->topRow(), top);
        QCOMPARE(view->currentIndex().row(), found);
        // Esc closes the bar; a view away from the end still stays put.
        QTest::keyClick(tools->findEdit(), Qt::Key_Escape);
        QVERIFY(!tools->isVisible());
        const int lines = model.lineCount();
        // Lines are counted again from here, so the view is tested against lines that came after
        // the bar was closed.
        QTRY_VERIFY_WITH_TIMEOUT(model.lineCount() > lines + 8, 10000);
        QCOMPARE(view->topRow(), top);
        ctl->road().setAutoRefresh(false);
    }

    void logMenuSaveAndClear() {
        TLogModel &model = ctl->logModel();
        model.appendLine(QStringLiteral(">[Tx ->][ttyUSB0][10:00:00:001]"), TLogModel::TLineStyle{});
        model.appendLine(QStringLiteral("01 03 00 B3 00 01 "), TLogModel::TLineStyle{});
        TLogViewTools *tools = frm->logTools();
        QMenu *menu = tools->createContextMenu();
        QStringList names;
        // Separators have no place in the comparison, but the order of the entries does: the list
        // must match item by item.
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) names << a->objectName();
        QCOMPARE(names, (QStringList{"ActionLogCopy", "ActionLogSelectAll", "ActionLogFind", "ActionLogFindNext",
                                     "ActionLogFindPrevious", "ActionLogSave", "ActionLogClear"}));
        // The menu is the caller's to delete. The clear action is still triggered further down, so
        // it must outlive the menu.
        delete menu;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        // Stands in for the file dialog, which would otherwise wait for a user.
        tools->askSavePath = [path] { return path; };
        frm->logView()->setFocus();
        QTest::keyClick(frm->logView(), Qt::Key_S, Qt::ControlModifier);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Every line ends in a line feed, the last one too: lines "a" and "b" are saved as
        // "a\nb\n". The file is read without text mode, so the bytes are compared as they are.
        QCOMPARE(f.readAll(), (modelLines(model).join(u'\n') + u'\n').toUtf8());

        tools->clearAction()->trigger();
        QCOMPARE(model.lineCount(), 0);
    }

    // No port is opened here: the grid has values, but none of them comes from a controller. Both
    // saving and writing must refuse for that reason.
    void profileSaveAndDiffDialog() {
        TParamGridModel &grid = ctl->grid();
        // Values typed or left over, not read from the controller now connected.
        grid.row(QStringLiteral("cxMultiEditorRowtcpcPort"))->setCellText(0, QStringLiteral("8234"));
        grid.row(QStringLiteral("cxMultiEditorRowpassword"))->setCellText(0, QStringLiteral("admin"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        TProfileTools *tools = frm->profiles();
        QCOMPARE(tools->saveAction()->text(), QStringLiteral("Save parameters…"));
        QCOMPARE(tools->button()->menu()->actions(), (QList<QAction *>{tools->saveAction(), tools->loadAction()}));
        // Takes the dialog's place: fills it in and returns true, as if the user had accepted. The
        // refusal checked below therefore cannot be a cancelled dialog.
        tools->runSaveDialog = [path](TProfileSaveDialog &d) {
            d.setPath(path);
            d.secretsBox()->setChecked(true);
            return true;
        };
        tools->saveAction()->trigger();
        QVERIFY(!QFile::exists(path));
        QVERIFY(modelLines(ctl->logModel()).join(u'\n').contains(QStringLiteral("Read the controller first")));

        // The diff of a profile against the grid, as loading shows it.
        TParamProfile profile;
        profile.productKind = 13;
        // The order matters: the model's rows 0, 1 and 2 below are the port, the password and the
        // name.
        profile.rows = {{4213, QStringLiteral("cxMultiEditorRowtcpcPort"), {QStringLiteral("9000")}},
                        {4224, QStringLiteral("cxMultiEditorRowpassword"), {QStringLiteral("other")}},
                        {4232, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("Pump-7")}}};
        TProfileDiff diff = diffProfile(profile, grid, 13);
        diff.originText = QStringLiteral("ttyUSB0, address 1");
        diff.path = path;
        // The dialog deletes itself on closing, so the pointer must not be used after close().
        auto *dialog = new TProfileDiffDialog(tools->session(), diff, frm.get());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->model()->rowCount(), 3);
        // Passwords are masked on screen.
        const QModelIndex secret = dialog->model()->index(1, TProfileDiffModel::ColFile);
        QVERIFY(!dialog->model()->data(secret).toString().contains(QStringLiteral("other")));
        // The name identifies the controller: unticked, with the reason.
        const QModelIndex name = dialog->model()->index(2, TProfileDiffModel::ColRow);
        QCOMPARE(dialog->model()->data(name, Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QVERIFY(dialog->model()->data(name, Qt::ToolTipRole).toString().contains(QStringLiteral("identifies this controller")));
        QVERIFY(dialog->writeButton()->isEnabled());
        // The name row is already unticked, so clearing rows 0 and 1 leaves nothing to write and
        // disables the button. One tick is enough to enable it again.
        dialog->model()->setTicked(0, false);
        dialog->model()->setTicked(1, false);
        QVERIFY(!dialog->writeButton()->isEnabled());
        dialog->model()->setTicked(0, true);
        // The grid holds no read of the controller: nothing is written.
        dialog->writeButton()->click();
        // The refusal is told in the summary, and the button stays enabled so that the user can
        // try again after a read.
        QVERIFY(dialog->summaryLabel()->text().startsWith(QStringLiteral("The port or the address changed")));
        QVERIFY(dialog->writeButton()->isEnabled());
        dialog->close();
    }

    void profileSaveAsksBeforeOverwriting() {
        QVERIFY(openSim());
        // Saving needs a completed read; without it the action stops before it ever asks about
        // overwriting.
        QVERIFY(readController());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        // Opens the file anew on each call, so it sees what is on disk now. A file that cannot be
        // opened gives an empty array, which fails both comparisons below.
        const auto fileText = [path] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        TProfileTools *tools = frm->profiles();
        tools->runSaveDialog = [path](TProfileSaveDialog &d) {
            d.setPath(path);
            return true;
        };
        // Set up before the trigger, which does not return until the question is answered. Each
        // call answers one question, hence a second call for Yes.
        answerQuestion(QMessageBox::No);
        tools->saveAction()->trigger();
        QCOMPARE(fileText(), QByteArray("old"));
        answerQuestion(QMessageBox::Yes);
        tools->saveAction()->trigger();
        QVERIFY2(fileText().contains("\"ZeqIO parameter profile\""), fileText().constData());
    }

    void profileDiffAfterWritingToTheController() {
        QVERIFY(openSim());
        QVERIFY(readController());
        // Guards the test itself: if the device already held 9000, finding it there later would
        // prove nothing.
        QVERIFY(simRegister(4213) != QLatin1String("9000"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Two rows that differ from the device: the port is ticked from the start, while the name
        // is left out unless the user ticks it.
        f.write(R"({"format": "ZeqIO parameter profile", "formatVersion": 1, "productKind": 13, "rows": [
                   {"register": 4213, "row": "cxMultiEditorRowtcpcPort", "values": ["9000"]},
                   {"register": 4232, "row": "cxMultiEditorRowDevname", "values": ["Pump-7"]}]})");
        f.close();
        TProfileDiffDialog *dialog = frm->profiles()->showDiff(path);
        TProfileDiffModel *model = dialog->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->data(model->index(0, TProfileDiffModel::ColRow), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        // The click returns while the write is still running; the waiting below lets it proceed.
        dialog->writeButton()->click();
        // Not twice while the first write runs.
        QVERIFY(!dialog->writeButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!frm->profiles()->session().writer().isRunning(), 30000);
        // Checked in the device first and then in the dialog, so a dialog that merely repeats the
        // file's value would not pass.
        QCOMPARE(simRegister(4213), QStringLiteral("9000"));
        // The controller column holds what was read back; the written row is unticked.
        QCOMPARE(model->data(model->index(0, TProfileDiffModel::ColController)).toString(), QStringLiteral("9000"));
        QCOMPARE(model->data(model->index(0, TProfileDiffModel::ColRow), Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        // The unticked name must not have been written along with the port. With the port done, no
        // row is ticked any more, so the button stays off.
        QVERIFY(model->data(model->index(1, TProfileDiffModel::ColController)).toString() != QLatin1String("Pump-7"));
        QVERIFY(!dialog->writeButton()->isEnabled());
        dialog->close();
    }

    void profileOfAnotherKindRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Kind 12 against the configured 13. The file is otherwise well formed, so the kind is
        // what gets it refused.
        f.write(R"({"format": "ZeqIO parameter profile", "formatVersion": 1, "productKind": 12, "rows": []})");
        f.close();
        TProfileDiffDialog *dialog = frm->profiles()->showDiff(path);
        QCOMPARE(dialog->model()->rowCount(), 0);
        QVERIFY(!dialog->writeButton()->isEnabled());
        // isVisibleTo asks whether the messages would show once the dialog does, so the check need
        // not wait for the dialog to appear.
        QVERIFY(dialog->messages()->isVisibleTo(dialog));
        dialog->close();
    }

    void trendWindow() {
        // The trend window is fetched after the click that opens it; the model is then filled
        // directly, with no device.
        child<QToolButton>(frm.get(), "cxButtonTrend")->click();
        TTrendWidget *w = frm->trend()->trendWindow();
        QTRY_VERIFY(w->isVisible());
        // Kind 13 with its voltage inputs: temperature 1 and both voltages.
        QCOMPARE(w->chart()->series().size(), 3);
        TTrendModel *model = frm->trend()->model();
        model->addBlock(88, 2500, 5000);
        w->pauseButton()->click();
        QVERIFY(model->isPaused());
        QCOMPARE(w->pauseButton()->text(), QStringLiteral("Resume"));
        // Held: the view stays, the points are still recorded.
        model->addBlock(88, 2600, 5100);
        // Series 1 is the first voltage, after the temperature. The model has both points while
        // the chart's line still has one: pausing holds the drawing, not the recording.
        QCOMPARE(model->series()[1].points.size(), size_t(2));
        const auto *line = static_cast<QXYSeries *>(w->chart()->series()[1]);
        QCOMPARE(line->count(), 1);
        // Resuming brings in the point recorded during the pause, so the line goes from one point
        // to two without a gap in the data.
        w->pauseButton()->click();
        QCOMPARE(line->count(), 2);
        // The window stands over the main window's centre.
        QVERIFY(frm->frameGeometry().contains(w->frameGeometry().center()));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        // As with the log, a fixed path replaces the dialog. The file must equal the model's own
        // CSV byte for byte.
        w->askExportPath = [path] { return path; };
        w->exportButton()->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), model->toCsv());
    }

    // The road's point states reach the window: where a voltage read was
    // refused or unanswered its line breaks, each run a line of the input's
    // colour, one legend entry per input; a value alone between gaps is a dot.
    void trendBreaksWhereNoValue() {
        child<QToolButton>(frm.get(), "cxButtonTrend")->click();
        TTrendWidget *w = frm->trend()->trendWindow();
        QTRY_VERIFY(w->isVisible());
        TPointStates &points = ctl->road().points();
        const QString id = TPointStates::blockId(TRegisterMap::KeyVoltages);
        // Builds an answer of two 16-bit values, high byte first: `first`, then 0x1388, which is
        // 5000. The padding keeps the bytes aligned: 2500 is "9c4" in hex, and only as "09c4" does
        // it fill two bytes.
        const auto answer = [&points, &id](quint16 first) {
            points.setFresh(id, QByteArray::fromHex(QByteArray::number(first, 16).rightJustified(4, '0') + "1388"),
                            QByteArray::fromHex("010300580008"));
        };
        // Five values with two gaps: 2500 and 2600, unanswered, 2700, refused, 2800 and 2900. That
        // makes runs of 2, 1 and 2 points, and both kinds of gap must break the line.
        answer(2500);
        answer(2600);
        points.setUnanswered(id);
        answer(2700);
        points.setRefused(id, 2);
        answer(2800);
        answer(2900);
        // Held by reference, so all checks on these lines come before the clear below, which
        // changes them.
        const std::vector<QLineSeries *> &lines = w->linesOf(1);
        QList<int> counts;
        for (const QLineSeries *line : lines) counts << int(line->count());
        QCOMPARE(counts, (QList<int>{2, 1, 2}));
        // A line through a single point draws nothing, so the middle run has to show its point.
        // The longer run does without.
        QVERIFY(lines[1]->pointsVisible() && !lines[0]->pointsVisible());
        // The raw 2700 is plotted as 2.7, matching the unit V in the legend.
        QCOMPARE(lines[1]->at(0).y(), 2.7);
        for (const QLineSeries *line : lines) QCOMPARE(line->color(), lines[0]->color());
        // The legend is laid out from the event loop.
        const auto shownInLegend = [w] {
            // The chart has more lines than inputs, so hidden markers are skipped and only what
            // the user sees is compared.
            QStringList shown;
            for (const QLegendMarker *marker : w->chart()->legend()->markers())
                if (marker->isVisible()) shown << marker->label();
            return shown;
        };
        QTRY_COMPARE(shownInLegend(), (QStringList{"temperature (℃)", "voltage1 (V)", "voltage2 (V)"}));
        // Cleared, an input is one empty line again.
        w->clearButton()->click();
        // Asked for again instead of using `lines`, whose elements may be gone after the clear.
        // One line must remain for the next values to go to.
        QCOMPARE(w->linesOf(1).size(), size_t(1));
        QCOMPARE(w->linesOf(1)[0]->count(), 0);
    }

    void trendAxesShareRoundTicks() {
        child<QToolButton>(frm.get(), "cxButtonTrend")->click();
        TTrendWidget *w = frm->trend()->trendWindow();
        QTRY_VERIFY(w->isVisible());
        TTrendModel *model = frm->trend()->model();
        // Checks both vertical axes as they stand at the time of the call. The Qt Test macros
        // return without a value, so the lambda must not return one either.
        const auto roundTicks = [w] {
            const QList<QAbstractAxis *> axes = w->chart()->axes(Qt::Vertical);
            QCOMPARE(axes.size(), 2);
            for (QAbstractAxis *a : axes) {
                auto *axis = qobject_cast<QValueAxis *>(a);
                QVERIFY(axis);
                // Six ticks make five steps. With the same number on both axes the ticks lie at
                // the same heights, and one set of grid lines serves both.
                QCOMPARE(axis->tickCount(), 6);
                // A step of 1, 2 or 5 times a power of ten, the ends on multiples of it.
                const double step = (axis->max() - axis->min()) / 5;
                // Scales the step to between 1 and 10. An axis from 0 to 2.5 has a step of 0.5;
                // the floor of its logarithm is -1, and 0.5 / 0.1 gives 5, which passes. The
                // tolerance allows for floating-point error.
                const double mantissa = step / std::pow(10.0, std::floor(std::log10(step)));
                QVERIFY2(std::abs(mantissa - 1) < 1e-9 || std::abs(mantissa - 2) < 1e-9 || std::abs(mantissa - 5) < 1e-9,
                         qPrintable(QStringLiteral("%1..%2").arg(axis->min()).arg(axis->max())));
                // The lower end must be a whole number of steps: 4 with a step of 2 passes, 5 does
                // not. The upper end follows, being five steps higher.
                QVERIFY(std::abs(axis->min() / step - std::round(axis->min() / step)) < 1e-6);
            }
        };
        // Voltages first: the temperature axis has no value yet.
        model->addBlock(TRegisterMap::KeyVoltages, 2513, 4987);
        roundTicks();
        // Now the voltages have a spread but the temperature has a single value, which alone gives
        // its axis no range. The ticks must come out round all the same.
        model->addBlock(TRegisterMap::KeyVoltages, 2740, 5121);
        model->addBlock(TRegisterMap::KeyTemperatures, 2513, 0);
        roundTicks();
    }

    void trendButtonNeedsAnalogInputs() {
        auto *button = child<QToolButton>(frm.get(), "cxButtonTrend");
        QVERIFY(button->isEnabled());
        // The button has to follow the kind at once: nothing here waits for events between the
        // change and the check.
        processState().setProductKind(TProcessState::KindTR8LW);
        QVERIFY(!button->isEnabled());
        // The tool tip tells why the button is off. The check after it catches a missing text,
        // where two empty strings would compare equal.
        QCOMPARE(button->toolTip(), resStr(QStringLiteral("resTrendNoAnalog")));
        QVERIFY(!button->toolTip().isEmpty());
        processState().setProductKind(TProcessState::KindTR4LW);
        QVERIFY(button->isEnabled());
    }
};

// Creates the application object, which the widgets need, and runs the private slots of the class
// as tests.
QTEST_MAIN(TstWindowTools)
#include "tst_window_tools.moc"
