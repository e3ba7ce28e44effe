// The fleet window offscreen against simulated controllers: every control
// found by name, filters, a DO switched by a click after confirmation, a
// refused manual entry, the CSV snapshot.
#include <QDialog>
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
#include "support/sim_process.h"
#include "ui/fleet_window.h"

class TstFleetWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowDrivesTheFleet();
};

void TstFleetWindow::windowDrivesTheFleet() {
    SimProcess sim;
    QVERIFY2(sim.start({"--fleet", "2", "--fleet-kinds", "11,13", "--tcp-port", "0", "--address", "4"}),
             qPrintable(sim.errorString()));
    const QStringList ports = sim.readyLine().section(QStringLiteral("fleet="), 1).trimmed().split(u',');
    QCOMPARE(ports.size(), 2);

    TFleetSession session(nullptr);
    TFleetWindow w(session);
    QStringList asked;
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
        ip->setText(QStringLiteral("127.0.0"));
        port->setText(ports[step]);
        addr->setText(QString::number(4 + step));
        ok->click();
        QVERIFY(!dlg->findChild<QLabel *>(QStringLiteral("lblFleetAddError"))->text().isEmpty());
        QVERIFY(dlg->isVisible());
        ip->setText(QStringLiteral("127.0.0.1"));
        ok->click();
    };
    for (step = 0; step < 2; ++step) {
        QTimer::singleShot(0, fill);
        w.findChild<QToolButton *>(QStringLiteral("btnFleetAdd"))->click();
    }
    QCOMPARE(session.fleet().count(), 2);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TFleet &fleet = session.fleet();
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(0).status().outputs && fleet.poller(1).status().outputs, 10000);
    QTableView *table = w.table();
    QTRY_COMPARE(table->model()->index(0, TFleetTableModel::ColState).data().toString(),
                 resStr(QStringLiteral("resFleetOnline")));

    // Filters: by text and by state.
    auto *filter = w.findChild<QLineEdit *>(QStringLiteral("edtFleetFilter"));
    QTest::keyClicks(filter, QStringLiteral("TR4"));
    QCOMPARE(table->model()->rowCount(), 1);
    filter->clear();
    auto *state = w.findChild<QComboBox *>(QStringLiteral("cbxFleetState"));
    state->setCurrentIndex(state->findData(int(TFleetStatus::Offline)));
    QCOMPARE(table->model()->rowCount(), 0);
    state->setCurrentIndex(0);
    QCOMPARE(table->model()->rowCount(), 2);

    // A click on DO-3 of the eight-point controller asks, then writes.
    int viewRow = 0;
    while (fleet.poller(w.fleetRow(viewRow)).status().points != 8) ++viewRow;
    const QModelIndex cell = table->model()->index(viewRow, TFleetTableModel::ColOutputs);
    table->scrollTo(cell);
    const TFleetPointsGeometry g{table->visualRect(cell), 8};
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, g.pointRect(3).center());
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("DO-3")), qPrintable(asked[0]));
    const int row = w.fleetRow(viewRow);
    QTRY_VERIFY_WITH_TIMEOUT(fleet.poller(row).status().outputOn(3), 5000);
    QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblFleetStatus"))->text().contains(QStringLiteral("DO-3")));

    // The snapshot.
    w.findChild<QToolButton *>(QStringLiteral("btnFleetExport"))->click();
    QFile csv(dir.filePath(QStringLiteral("fleet.csv")));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray text = csv.readAll();
    QVERIFY(text.startsWith("\xEF\xBB\xBFtime,"));
    QCOMPARE(text.count('\n'), 3);
    QVERIFY(text.contains(",online,"));

    // Closing the window stops the polling.
    w.close();
    const int rounds = fleet.poller(0).status().rounds;
    QTest::qWait(1500);
    QCOMPARE(fleet.poller(0).status().rounds, rounds);
}

QTEST_MAIN(TstFleetWindow)
#include "tst_fleet_window.moc"
