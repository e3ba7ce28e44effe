/*
 * Starts a simulator process with 36 controllers, adds them to the fleet window over local TCP and
 * saves two pictures, the list and the tiles. The ports come from the simulator's first output
 * line, so nothing is added before that line is read. The pauses between steps let the event loop
 * carry the polling and writes whose results the next step or picture needs.
 */
#include "fleet_screens.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTableView>
#include <QToolButton>
#include <QTextStream>

#include "app/fleet_session.h"
#include "ui/fleet_tools.h"
#include "ui/fleet_window.h"
#include "ui/frm_main.h"

namespace {

// A path in ZEQIO_SIM wins; otherwise it is sought relative to the folder of this program, not the
// current directory.
QString simPath() {
    const QString env = qEnvironmentVariable("ZEQIO_SIM");
    if (!env.isEmpty()) return env;
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../sim/zeqio-sim"));
}

// Keeps events running for the given time; a plain sleep would stop the polling as well.
void wait(int ms) {
    const QDeadlineTimer until(ms);
    while (!until.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

bool shootFleetWindow(TFrmMain &window, const QString &dir, const QString &tag, QTextStream &out) {
    if (!QFileInfo(simPath()).isExecutable()) {
        out << "skipped fleet: no zeqio-sim at " << simPath() << Qt::endl;
        return true;
    }
    QProcess sim;
    // One goes silent after its first reads (its values then stale), one
    // answers with another address.
    sim.start(simPath(), {"--fleet", "36", "--fleet-kinds", "11,13,13", "--tcp-port", "0", "--fleet-faults",
                          "5=dies:1500:600000,9=other:77"});
    QByteArray ready;
    // Ten seconds at most, and less if 500 ms pass with no output or the process ends.
    const QDeadlineTimer deadline(10000);
    while (!ready.contains('\n') && !deadline.hasExpired() && sim.waitForReadyRead(500)) ready += sim.readAllStandardOutput();
    // "fleet=5001,5002" gives two entries. Without "fleet=" the split yields one empty entry, so
    // the count below fails then as well.
    const QStringList ports = QString::fromUtf8(ready).section(QStringLiteral("fleet="), 1).trimmed().split(u',');
    if (ports.size() != 36) {
        out << "FAILED fleet: zeqio-sim did not start" << Qt::endl;
        // The QProcess destructor kills a simulator that is still running.
        return false;
    }
    TFleetWindow *w = window.fleet()->fleetWindow();
    TFleetSession &session = *window.fleet()->session();
    // Addresses start at 1 and stay within 1 to 253; the 36 ports get 1 to 36.
    for (int i = 0; i < ports.size(); ++i) session.addManual(QStringLiteral("127.0.0.1"), ports[i], QString::number(i % 253 + 1));
    // One that is not there: shown off line.
    session.addManual(QStringLiteral("127.0.0.1"), QStringLiteral("9"), QStringLiteral("1"));
    w->resize(1240, 760);
    w->show();
    // Time for first reads, since the writes below start from each controller's last status.
    wait(2500);
    // Every third controller has one output inverted: 0 has output 1, 3 has output 4, 6 has output
    // 3, so the rows differ.
    for (int i = 0; i < session.fleet().count(); i += 3)
        session.fleet().writeOutput(i, i % 4 + 1, !session.fleet().poller(i).status().outputOn(i % 4 + 1));
    wait(1500);
    // Groups, and an alarm input, for the tiles.
    for (int i = 0; i < session.fleet().count(); ++i) session.fleet().setGroup(i, i < 18 ? QStringLiteral("Hall A") : QStringLiteral("Hall B"));
    session.fleet().setAlarmInput(1, 2, true);
    wait(300);
    const QString path = QDir(dir).filePath(QStringLiteral("fleet-%1.png").arg(tag));
    bool ok = w->grab().save(path);
    out << (ok ? "wrote " : "FAILED ") << path << Qt::endl;
    if (auto *tiles = w->findChild<QToolButton *>(QStringLiteral("btnFleetTiles"))) tiles->click();
    wait(300);
    const QString tilesPath = QDir(dir).filePath(QStringLiteral("fleet-tiles-%1.png").arg(tag));
    // The grab stands before && ok, so the second picture is tried even if the first failed.
    ok = w->grab().save(tilesPath) && ok;
    out << (ok ? "wrote " : "FAILED ") << tilesPath << Qt::endl;
    // Pairs with the click above, so that a toggle ends where it began.
    if (auto *tiles = w->findChild<QToolButton *>(QStringLiteral("btnFleetTiles"))) tiles->click();
    w->close();
    sim.terminate();
    // Gives the simulator up to three seconds to end by itself.
    sim.waitForFinished(3000);
    return ok;
}
