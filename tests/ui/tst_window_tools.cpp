// The main window's profile buttons and dialogs, the log view's find bar,
// context menu and save, and the trend window, on screen.
#include <QAction>
#include <QCheckBox>
#include <QChart>
#include <QXYSeries>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/main_controller.h"
#include "app/shell_fixture.h"
#include "base/log_model.h"
#include "control/profile_diff.h"
#include "control/profile_diff_model.h"
#include "control/profile_session.h"
#include "control/trend_model.h"
#include "registers/param_grid.h"
#include "ui/frm_main.h"
#include "ui/log_view.h"
#include "ui/log_view_tools.h"
#include "ui/profile_dialogs.h"
#include "ui/profile_tools.h"
#include "ui/trend_tools.h"
#include "ui/trend_widget.h"

namespace {

template <typename T>
T *child(QObject *o, const char *name) {
    T *c = o->findChild<T *>(QString::fromLatin1(name));
    if (!c) qFatal("no control %s", name);
    return c;
}

QStringList modelLines(const TLogModel &m) {
    QStringList out;
    for (int i = 0; i < m.lineCount(); ++i) out << m.lineText(i);
    return out;
}

}  // namespace

class TstWindowTools : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ShellFixture> fx;
    std::unique_ptr<TMainController> ctl;
    std::unique_ptr<TFrmMain> frm;

private Q_SLOTS:
    void init() {
        fx = std::make_unique<ShellFixture>();
        QVERIFY(fx->write(QStringLiteral("Cfg.ini"), "[Select]\r\nSelectType=13\r\n[System]\r\nLocale=0\r\n"));
        loadStartupSettings();
        ctl = std::make_unique<TMainController>();
        ctl->setInstanceCounter([] { return 2; });
        frm = std::make_unique<TFrmMain>(ctl.get());
        frm->show();
        QTRY_VERIFY(ctl->isShown());
        QVERIFY(QTest::qWaitForWindowActive(frm.get()));
    }
    void cleanup() {
        frm.reset();
        ctl.reset();
        fx.reset();
    }

    void logFindSteps() {
        TLogModel &model = ctl->logModel();
        model.clear();
        for (const char *line : {"01 03 00 B3 ", "01 03 02 5A 4D ", "x", "01 03 02 5a 4d ", "y"})
            model.appendLine(QString::fromLatin1(line), TLogModel::TLineStyle{});
        TLogView *view = frm->logView();
        TLogViewTools *tools = frm->logTools();
        QVERIFY(!tools->isVisible());
        view->setFocus();
        QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(tools->isVisible());
        QTest::keyClicks(tools->findEdit(), QStringLiteral("5A 4D"));
        QTest::keyClick(tools->findEdit(), Qt::Key_Return);
        QCOMPARE(view->currentIndex().row(), 1);
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("1 of 2"));
        QTest::keyClick(tools->findEdit(), Qt::Key_F3);
        QCOMPARE(view->currentIndex().row(), 3);
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("2 of 2"));
        QTest::keyClick(tools->findEdit(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(view->currentIndex().row(), 1);
        tools->findEdit()->setText(QStringLiteral("FF FF"));
        tools->findNext();
        QCOMPARE(tools->matchLabel()->text(), QStringLiteral("No match"));
    }

    void logMenuSaveAndClear() {
        TLogModel &model = ctl->logModel();
        model.appendLine(QStringLiteral(">[Tx ->][ttyUSB0][10:00:00:001]"), TLogModel::TLineStyle{});
        model.appendLine(QStringLiteral("01 03 00 B3 00 01 "), TLogModel::TLineStyle{});
        TLogViewTools *tools = frm->logTools();
        QMenu *menu = tools->createContextMenu();
        QStringList names;
        for (QAction *a : menu->actions())
            if (!a->isSeparator()) names << a->objectName();
        QCOMPARE(names, (QStringList{"ActionLogCopy", "ActionLogSelectAll", "ActionLogFind", "ActionLogFindNext",
                                     "ActionLogFindPrevious", "ActionLogSave", "ActionLogClear"}));
        delete menu;

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        tools->askSavePath = [path] { return path; };
        frm->logView()->setFocus();
        QTest::keyClick(frm->logView(), Qt::Key_S, Qt::ControlModifier);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), (modelLines(model).join(u'\n') + u'\n').toUtf8());

        tools->clearAction()->trigger();
        QCOMPARE(model.lineCount(), 0);
    }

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
        profile.rows = {{4213, QStringLiteral("cxMultiEditorRowtcpcPort"), {QStringLiteral("9000")}},
                        {4224, QStringLiteral("cxMultiEditorRowpassword"), {QStringLiteral("other")}},
                        {4232, QStringLiteral("cxMultiEditorRowDevname"), {QStringLiteral("Pump-7")}}};
        TProfileDiff diff = diffProfile(profile, grid, 13);
        diff.originText = QStringLiteral("ttyUSB0, address 1");
        diff.path = path;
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
        dialog->model()->setTicked(0, false);
        dialog->model()->setTicked(1, false);
        QVERIFY(!dialog->writeButton()->isEnabled());
        dialog->model()->setTicked(0, true);
        // The grid holds no read of the controller: nothing is written.
        dialog->writeButton()->click();
        QVERIFY(dialog->summaryLabel()->text().startsWith(QStringLiteral("The port or the address changed")));
        QVERIFY(dialog->writeButton()->isEnabled());
        dialog->close();
    }

    void profileOfAnotherKindRefused() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("p.json"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(R"({"format": "ZeqIO parameter profile", "formatVersion": 1, "productKind": 12, "rows": []})");
        f.close();
        TProfileDiffDialog *dialog = frm->profiles()->showDiff(path);
        QCOMPARE(dialog->model()->rowCount(), 0);
        QVERIFY(!dialog->writeButton()->isEnabled());
        QVERIFY(dialog->messages()->isVisibleTo(dialog));
        dialog->close();
    }

    void trendWindow() {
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
        QCOMPARE(model->series()[1].points.size(), size_t(2));
        const auto *line = static_cast<QXYSeries *>(w->chart()->series()[1]);
        QCOMPARE(line->count(), 1);
        w->pauseButton()->click();
        QCOMPARE(line->count(), 2);
        // The window stands over the main window's centre.
        QVERIFY(frm->frameGeometry().contains(w->frameGeometry().center()));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("trend.csv"));
        w->askExportPath = [path] { return path; };
        w->exportButton()->click();
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), model->toCsv());
    }
};

QTEST_MAIN(TstWindowTools)
#include "tst_window_tools.moc"
