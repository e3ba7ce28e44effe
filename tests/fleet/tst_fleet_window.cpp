// The fleet window offscreen against simulated controllers: every control
// found by name, filters, a DO switched by a click after confirmation, a
// refused manual entry, the CSV snapshot, the recorded event log.
#include <QDialog>
#include <QFormLayout>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include "app/fleet_session.h"
#include "base/resource_strings.h"
#include "fleet/fleet_points_geometry.h"
#include "fleet/fleet_tile_geometry.h"
#include <QListView>
#include <QCheckBox>
#include "support/csv_table.h"
#include "support/sim_process.h"
#include "ui/fleet_window.h"

// Drives the fleet window offscreen with clicks and key strokes, against a simulator process that
// answers over TCP, and checks both the widgets and the poller status behind them. Each case
// starts its own simulator on ports the system chooses, fills a session directly or through the
// add dialog, and waits for fresh polls before it relies on a controller's values. Where the
// window would ask for a confirmation or a file name, a function set by the test answers instead,
// so no box holds up the run. Dialog steps run from timers, because the click that opens the
// dialog returns only after it has closed.
class TstFleetWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowDrivesTheFleet();
    void recordsInputChanges();
    void controlRoomTools();
    void addsTheUnitsBehindAGateway();
};

// Goes through the window in one run, and the order matters: the dialog fills the fleet, the
// filters are set back to show both rows, and only then is a row looked up and clicked.
void TstFleetWindow::windowDrivesTheFleet() {
    SimProcess sim;
    QVERIFY2(sim.start({"--fleet", "2", "--fleet-kinds", "11,13", "--tcp-port", "0", "--address", "4"}),
             qPrintable(sim.errorString()));
    // Takes everything after "fleet=" as a comma-separated list; trimming drops a line end that
    // would otherwise stick to the last port.
    const QStringList ports = sim.readyLine().section(QStringLiteral("fleet="), 1).trimmed().split(u',');
    QCOMPARE(ports.size(), 2);

    // The window is built on the session, so the session is declared first and destroyed last.
    TFleetSession session(nullptr);
    TFleetWindow w(session);
    QStringList asked;
    // Says yes to each question and keeps its text, so the test can later count the questions and
    // look for the point's name.
    w.confirm = [&asked](const QString &q) {
        asked << q;
        return true;
    };
    QTemporaryDir dir;
    w.askSaveFile = [&dir](const QString &) { return dir.filePath(QStringLiteral("fleet.csv")); };

    for (const char *name : {"edtFleetFilter", "cbxFleetState", "spnFleetInterval", "btnFleetAdd", "btnFleetRemove",
                             "btnFleetExport", "btnFleetRecord", "tblFleet", "lblFleetCount", "lblFleetStatus"})
        QVERIFY2(w.findChild<QWidget *>(QString::fromLatin1(name)), name);

    // The add dialog keeps a wrong entry out and says why; a good one goes in.
    int step = 0;
    // Runs inside the modal dialog's event loop. It is a named std::function so that it can start
    // itself again: if the dialog is not up yet, it tries anew 20 ms later.
    std::function<void()> fill = [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dlg) {
            QTimer::singleShot(20, fill);
            return;
        }
        auto *ip = dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddIp"));
        auto *port = dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddPort"));
        auto *addr = dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddAddress"));
        auto *ok = dlg->findChild<QDialogButtonBox *>(QStringLiteral("btnsFleetAdd"))->button(QDialogButtonBox::Ok);
        // Three parts are no full IP address. Port and address are filled in correctly before Ok,
        // so the IP alone is the reason for the refusal.
        ip->setText(QStringLiteral("127.0.0"));
        port->setText(ports[step]);
        addr->setText(QString::number(4 + step));
        ok->click();
        QVERIFY(!dlg->findChild<QLabel *>(QStringLiteral("lblFleetAddError"))->text().isEmpty());
        QVERIFY(dlg->isVisible());
        ip->setText(QStringLiteral("127.0.0.1"));
        // The same dialog now accepts the entry and closes, which lets the click that opened it
        // return.
        ok->click();
    };
    // The lambda reads step by reference: pass 0 enters the first port with address 4, pass 1 the
    // second port with address 5. The timer has to be set before the click, which blocks while the
    // dialog is open.
    for (step = 0; step < 2; ++step) {
        QTimer::singleShot(0, fill);
        w.findChild<QToolButton *>(QStringLiteral("btnFleetAdd"))->click();
    }
    QCOMPARE(session.fleet().count(), 2);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TFleet &fleet = session.fleet();
    // The output states read below mean something only after a poll has brought them, so both
    // controllers must be fresh first.
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().outputs.isFresh() && fleet.poller(1).status().outputs.isFresh(), 10000);
    QTableView *table = w.table();
    QTRY_COMPARE(table->model()->index(0, TFleetTableModel::ColState).data().toString(),
                 resStr(QStringLiteral("resFleetOnline")));

    // Filters: by text and by state.
    auto *filter = w.findChild<QLineEdit *>(QStringLiteral("edtFleetFilter"));
    // The row count is checked right after the typing, with no wait, so the filter has to act on
    // the key strokes themselves.
    QTest::keyClicks(filter, QStringLiteral("TR4"));
    QCOMPARE(table->model()->rowCount(), 1);
    filter->clear();
    auto *state = w.findChild<QComboBox *>(QStringLiteral("cbxFleetState"));
    // The entry is found by the state value it carries, not by its place in the list. Both
    // controllers are on line, so no row is left.
    state->setCurrentIndex(state->findData(int(TFleetStatus::Offline)));
    QCOMPARE(table->model()->rowCount(), 0);
    state->setCurrentIndex(0);
    QCOMPARE(table->model()->rowCount(), 2);

    // A click on DO-3 of the eight-point controller asks, then writes.
    int viewRow = 0;
    while (fleet.poller(w.fleetRow(viewRow)).status().points != 8) ++viewRow;
    // Rows of the view and rows of the fleet are different numbers: viewRow addresses cells, row
    // addresses pollers. Mixing them up would check another controller than the one clicked.
    const int row = w.fleetRow(viewRow);
    // The state before the click is kept, so the test only needs a change and works from either
    // start state.
    const bool wasOn = fleet.poller(row).status().outputOn(3);
    const QModelIndex cell = table->model()->index(viewRow, TFleetTableModel::ColOutputs);
    // Lamps only: no bit text in the cell.
    QVERIFY(!cell.data().isValid());
    // visualRect is relative to the viewport, so the cell is scrolled into view first and the
    // click below goes to the viewport, not to the table.
    table->scrollTo(cell);
    const TFleetPointsGeometry g{table->visualRect(cell), 8};
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, g.pointRect(3).center());
    // The question is asked within the click, so it can be counted at once; the write shows in the
    // status only later and has to be waited for.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("DO-3")), qPrintable(asked[0]));
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(row).status().outputOn(3) != wasOn, 5000);
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblFleetStatus"))->text().contains(QStringLiteral("DO-3")));

    // The snapshot.
    w.findChild<QToolButton *>(QStringLiteral("btnFleetExport"))->click();
    QFile csv(dir.filePath(QStringLiteral("fleet.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    // The three bytes are the UTF-8 byte order mark, by which a spreadsheet recognises the
    // encoding.
    QVERIFY(text.startsWith("\xEF\xBB\xBFtime,"));
    // One line for the heads and one for each of the two controllers make three line ends.
    QCOMPARE(text.count('\n'), 3);
    QVERIFY(text.contains(",online,"));

    // Closing the window stops the polling.
    w.close();
    // Counted after closing, so a round that ended just before does not matter; 1.5 s later the
    // number must be the same.
    const int rounds = fleet.poller(0).status().rounds;
    QTest::qWait(1500);
    QCOMPARE(fleet.poller(0).status().rounds, rounds);
}

// The record button logs each DI change of each controller while it is down,
// in a CSV that a spreadsheet reads (Python's csv module stands in for one).
void TstFleetWindow::recordsInputChanges() {
    // Two controllers behind one port, told apart by their Modbus address.
    SimProcess sim;
    QVERIFY2(sim.start({"--no-serial", "--no-udp", "--tcp-port", "0", "--address", "7", "--identities", "2", "--kind",
                        "11", "--name", "Hall, east"}),
             qPrintable(sim.errorString()));
    TFleetSession session(nullptr);
    const QString port = QString::number(sim.tcpPort());
    // An empty result means the entry was taken.
    QCOMPARE(session.addManual(QStringLiteral("127.0.0.1"), port, QStringLiteral("7")), QString());
    QCOMPARE(session.addManual(QStringLiteral("127.0.0.1"), port, QStringLiteral("8")), QString());
    TFleetWindow w(session);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.csv"));
    w.askSaveFile = [&path](const QString &) { return path; };
    // Short polling lets a changed input show up well within the 5 s limits below.
    session.fleet().setIntervalMs(250);
    w.show();
    TFleet &fleet = session.fleet();
    // The input bits as a number, or 0xFF while they are stale, so that missing data is not
    // mistaken for "all off".
    const auto inputs = [&fleet](int i) {
        const TFleetStatus &s = fleet.poller(i).status();
        return s.inputs.isFresh() ? int(s.bits(s.inputs)) : 0xFF;
    };
    // Both controllers must be known to be all off before the recording starts, so that the one
    // change made below is the only one to log.
    QTRY_VERIFY_WITH_TIMEOUT(inputs(0) == 0 && inputs(1) == 0, 10000);

    auto *record = w.findChild<QToolButton *>(QStringLiteral("btnFleetRecord"));
    record->click();
    QVERIFY(record->isChecked());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    // Picks the controller with address 8 for the commands that follow; "di 3 off" further down
    // relies on it too.
    sim.command(QStringLiteral("dev 8"));
    sim.command(QStringLiteral("di 3 on"));
    // DI-3 is the third bit from the right: 1 shifted by 2 gives 0b100.
    QTRY_COMPARE_WITH_TIMEOUT(inputs(1), 0b100, 5000);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    record->click();
    QVERIFY(!record->isChecked());
    // Nothing is recorded once the button is up again.
    sim.command(QStringLiteral("di 3 off"));
    QTRY_COMPARE_WITH_TIMEOUT(inputs(1), 0, 5000);
    QCOMPARE(inputs(0), 0);

    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().startsWith("\xEF\xBB\xBFtime,"));
    const QList<QStringList> rows = csvTable(path);
    QCOMPARE(rows.size(), 2);
    // The brackets around the list keep its commas from splitting the macro's arguments.
    QCOMPARE(rows[0], (QStringList{"time", "name", "ip", "address", "point", "state", "event", "reason"}));
    const QStringList &cells = rows[1];
    // DI-3 of the second controller went from off to on.
    QCOMPARE(cells.mid(1), (QStringList{"Hall, east-2", "127.0.0.1", "8", "DI-3", "1", "input", ""}));
    // The time has to end in an offset such as "+02:00" or in "Z", so that it names one moment
    // whatever the reader's time zone.
    QVERIFY2(QRegularExpression(QStringLiteral("[+-]\\d\\d:\\d\\d$|Z$")).match(cells[0]).hasMatch(), qPrintable(cells[0]));
    // Milliseconds matter here: an event at 12:00:00.650 written as 12:00:00 would lie before a
    // start taken at 12:00:00.400.
    const qint64 at = QDateTime::fromString(cells[0], Qt::ISODateWithMs).toMSecsSinceEpoch();
    QVERIFY2(at >= before && at <= after, qPrintable(cells[0]));
    w.close();
}

// The tools of a control room: the alarm count and list with acknowledge and
// clear, a DO switched from a tile, one question for a write to several, the
// snapshot of what the view shows.
void TstFleetWindow::controlRoomTools() {
    SimProcess sim;
    QVERIFY2(sim.start({"--fleet", "3", "--fleet-kinds", "11", "--tcp-port", "0", "--address", "1"}), qPrintable(sim.errorString()));
    const QStringList ports = sim.readyLine().section(QStringLiteral("fleet="), 1).trimmed().split(u',');
    TFleetSession session(nullptr);
    // Controllers 0, 1 and 2 get the addresses 1, 2 and 3, as the simulator was started with
    // address 1 for the first.
    for (int k = 0; k < 3; ++k) QCOMPARE(session.addManual("127.0.0.1", ports[k], QString::number(k + 1)), QString());
    // Nobody listens on port 9: off line, an alarm.
    QCOMPARE(session.addManual("127.0.0.1", "9", "1"), QString());
    TFleetWindow w(session);
    QStringList asked;
    w.confirm = [&asked](const QString &q) {
        asked << q;
        return true;
    };
    QTemporaryDir dir;
    w.askSaveFile = [&dir](const QString &) { return dir.filePath(QStringLiteral("shown.csv")); };
    w.resize(1200, 700);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TFleet &fleet = session.fleet();
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().outputs.isFresh() && fleet.poller(1).status().outputs.isFresh() &&
                                 fleet.poller(2).status().outputs.isFresh() && fleet.poller(3).status().state == TFleetStatus::Offline,
                             10000);
    auto *count = w.findChild<QLabel *>(QStringLiteral("lblFleetAlarms"));
    QTRY_COMPARE(count->text(), resStr(QStringLiteral("resCptFleetAlarmCount")).arg(1));
    auto *list = w.findChild<QTableView *>(QStringLiteral("tblFleetAlarms"));
    QCOMPARE(list->model()->rowCount(), 1);
    w.findChild<QToolButton *>(QStringLiteral("btnFleetAcknowledgeAll"))->click();
    // Acknowledging takes the alarm out of the count but leaves its row in the list.
    QCOMPARE(count->text(), resStr(QStringLiteral("resCptFleetAlarmCount")).arg(0));
    QCOMPARE(list->model()->rowCount(), 1);  // greyed, still there
    auto *alarmsOnly = w.findChild<QCheckBox *>(QStringLiteral("chkFleetAlarmsOnly"));
    alarmsOnly->setChecked(true);
    // The filter still shows the controller after the acknowledgement, and no longer once the
    // alarm is cleared below, though nothing answers on its port even then: it goes by the listed
    // alarms, not by the state.
    QCOMPARE(w.table()->model()->rowCount(), 1);
    w.findChild<QToolButton *>(QStringLiteral("btnFleetClearAcknowledged"))->click();
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(w.table()->model()->rowCount(), 0);
    // Has to be off again, or the search for fleet row 0 below would look through an empty view.
    alarmsOnly->setChecked(false);

    // A DO from a tile: the same question and write as from the table.
    w.findChild<QToolButton *>(QStringLiteral("btnFleetTiles"))->click();
    QListView *tiles = w.tiles();
    QVERIFY(tiles->isVisible());
    int viewRow = 0;
    while (w.fleetRow(viewRow) != 0) ++viewRow;
    const QModelIndex tile = tiles->model()->index(viewRow, 0);
    const bool wasOn = fleet.poller(0).status().outputOn(2);
    // The click must hit DO-2 exactly, so the geometry starts from the tile's rectangle less 2
    // pixels on each side, with eight points.
    const TFleetTileGeometry g{tiles->visualRect(tile).adjusted(2, 2, -2, -2), 8};
    QTest::mouseClick(tiles->viewport(), Qt::LeftButton, {}, g.outputs().pointRect(2).center());
    // The first question so far, so acknowledging and clearing asked nothing.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("DO-2")), qPrintable(asked[0]));
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().outputOn(2) != wasOn, 5000);
    w.findChild<QToolButton *>(QStringLiteral("btnFleetTiles"))->click();

    // Several at once: one question naming each, then each switched.
    QItemSelectionModel *sel = w.table()->selectionModel();
    sel->clearSelection();
    // Adds whole rows to the selection one by one; a flag that clears first would leave only the
    // last.
    for (int r = 0; r < w.table()->model()->rowCount(); ++r)
        if (w.fleetRow(r) == 1 || w.fleetRow(r) == 2)
            sel->select(w.table()->model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The result holds fleet rows, not view rows.
    QCOMPARE(w.selectedRows(), (QList<int>{1, 2}));
    w.switchSelected(5, true);
    // Two in all: one from the tile and a single one for both controllers together.
    QCOMPARE(asked.size(), 2);
    for (int k : {1, 2}) QVERIFY2(asked[1].contains(fleet.poller(k).status().name), qPrintable(asked[1]));
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(1).status().outputOn(5) && fleet.poller(2).status().outputOn(5), 5000);

    // The snapshot is what the view shows: filtered, in its order.
    QTest::keyClicks(w.findChild<QLineEdit *>(QStringLiteral("edtFleetFilter")), QStringLiteral("LW-2"));
    QCOMPARE(w.table()->model()->rowCount(), 1);
    w.findChild<QToolButton *>(QStringLiteral("btnFleetExport"))->click();
    const QList<QStringList> rows = csvTable(dir.filePath(QStringLiteral("shown.csv")));
    QCOMPARE(rows.size(), 2);
    // Column 0 is the time, column 1 the name. value() gives an empty text for a short row instead
    // of stopping the run.
    QCOMPARE(rows[1].value(1), QStringLiteral("ZEQ-TR8-LW-2"));
    w.close();
}

// The add dialog with the framing Modbus TCP takes the unit ids behind one
// gateway: a list with RTU over TCP is refused with why, the dialog stays
// open, and "1-2" with Modbus TCP adds two rows on one connection.
void TstFleetWindow::addsTheUnitsBehindAGateway() {
    SimProcess sim;
    QVERIFY2(sim.start({"--no-serial", "--no-udp", "--tcp-port", "0", "--mbap", "0", "--identities", "2", "--address", "1"}),
             qPrintable(sim.errorString()));
    // Cuts out what stands between "mbap=" and the next blank: "mbap=40123 more" gives "40123".
    const QString mbap = sim.readyLine().section(QStringLiteral("mbap="), 1).section(u' ', 0, 0);
    TFleetSession session(nullptr);
    TFleetWindow w(session);
    // Filled in while the dialog is open and checked after it has closed, since its widgets can be
    // looked at only in between.
    QString caption, hint;
    bool stayedOpen = false;
    // Set once, without a second try: it must fire inside the dialog's event loop, so nothing
    // between here and the click may process events.
    QTimer::singleShot(0, [&] {
        auto *dlg = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(dlg);
        auto *port = dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddPort"));
        auto *ok = dlg->findChild<QDialogButtonBox *>(QStringLiteral("btnsFleetAdd"))->button(QDialogButtonBox::Ok);
        dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddIp"))->setText(QStringLiteral("127.0.0.1"));
        dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddAddress"))->setText(QStringLiteral("1-2"));
        ok->click();
        stayedOpen = dlg->isVisible() && dlg->findChild<QLabel *>(QStringLiteral("lblFleetAddError"))->text() ==
                                             resStr(QStringLiteral("resFleetListNeedsMbap"));
        dlg->findChild<QComboBox *>(QStringLiteral("cmbFleetAddFraming"))->setCurrentIndex(1);
        // The gateway's standard port is offered in place of our controllers' own.
        QCOMPARE(port->text(), QStringLiteral("502"));
        hint = dlg->findChild<QLabel *>(QStringLiteral("lblFleetAddUnitsHint"))->isVisible() ? QStringLiteral("shown") : QString();
        const auto *form = qobject_cast<QFormLayout *>(dlg->layout());
        caption = qobject_cast<QLabel *>(form->labelForField(dlg->findChild<QLineEdit *>(QStringLiteral("edtFleetAddAddress"))))->text();
        // Has to follow the choice of the framing, which puts 502 into this field.
        port->setText(mbap);
        ok->click();
    });
    w.show();
    w.findChild<QToolButton *>(QStringLiteral("btnFleetAdd"))->click();
    QVERIFY(stayedOpen);
    QCOMPARE(caption, resStr(QStringLiteral("resCptFleetAddUnits")));
    QCOMPARE(hint, QStringLiteral("shown"));
    TFleet &fleet = session.fleet();
    QCOMPARE(fleet.count(), 2);
    // Compares the connections themselves: both pollers must use the same one.
    QCOMPARE(fleet.poller(1).connection(), fleet.poller(0).connection());
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().outputs.isFresh() && fleet.poller(1).status().outputs.isFresh(), 10000);
    // The "-2" shows that unit 2 answered for the second row, and not unit 1 twice.
    QCOMPARE(fleet.poller(1).status().name, QStringLiteral("ZEQ-TR4-LW-2"));
    w.close();
}

// Widgets need a QApplication, which this macro creates before it runs the cases.
QTEST_MAIN(TstFleetWindow)
#include "tst_fleet_window.moc"
