/*
 * Changes a controller's address from 1 to 9 through zeqio-cli and checks the outcome against two
 * kinds of peer. Both tests run once per row of addWays(), and changeAddress() turns that row into
 * command lines. Each run starts its own peer at address 1, so a changed address does not carry
 * over into the next run. The outcome is then checked by separate requests to the peer, not just
 * by what the changing command reported.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include "cli/cli_process.h"
#include "cli/rtu_peer.h"
#include "support/profile_rows.h"
#include "support/sim_process.h"

// A new Modbus address, written by `write` or by `profile apply
// --include-address`: the controller acknowledged it, so it is verified
// where the controller answers now; the simulator takes the address at once,
// a third-party server (pymodbus) only after a restart.
class TstCliAddress : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs a test with its rows by name: the slot with the _data suffix runs first and
    // fills the table.
    void takenAtOnce_data();
    void takenAtOnce();
    void takenAfterRestart_data();
    void takenAfterRestart();
};

namespace {

// `address` is where the controller answers at the moment of the call, not the one being written.
// English is fixed because the tests compare message text.
QStringList serial(const QString &port, int address) {
    return {QStringLiteral("--port"), port, QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"),
            QStringLiteral("en"), QStringLiteral("--timeout"), QStringLiteral("300"), QStringLiteral("--address"),
            QString::number(address)};
}

// `write modbusaddr=N`, or a profile saved from the controller with the address changed and applied.
CliResult changeAddress(const QString &how, const QString &port, int from, int to, const QString &dir) {
    if (how == QLatin1String("write"))
        return runCli(QStringList{QStringLiteral("write"), QStringLiteral("modbusaddr=%1").arg(to)} + serial(port, from));
    const QString path = dir + QStringLiteral("/p.json");
    const CliResult saved = runCli(QStringList{QStringLiteral("profile"), QStringLiteral("save"), path} + serial(port, from));
    // A failed save becomes the result, so the caller's exit code check prints its messages and
    // nothing is applied.
    if (saved.exitCode != 0) return saved;
    setProfileRow(path, QStringLiteral("cxMultiEditorRowmodbusaddr"), {QString::number(to)});
    return runCli(QStringList{QStringLiteral("profile"), QStringLiteral("apply"), path, QStringLiteral("--include-address")} +
                  serial(port, from));
}

// changeAddress() compares the value with "write" only; any other value takes the profile path.
void addWays() {
    QTest::addColumn<QString>("how");
    QTest::newRow("write") << QStringLiteral("write");
    QTest::newRow("profile apply") << QStringLiteral("profile");
}

}  // namespace

void TstCliAddress::takenAtOnce_data() { addWays(); }

void TstCliAddress::takenAtOnce() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    SimProcess sim;
    QVERIFY(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}));
    const CliResult r = changeAddress(how, sim.serialPath(), 1, 9, dir.path());
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY2(!r.err.contains("not written"), r.err.constData());
    // Holding register 177 stores the address; asking the simulator itself shows the write arrived
    // without relying on the tool.
    QCOMPARE(sim.request(QStringLiteral("get hr 177 1")), QStringLiteral("hr 177 9"));
    // Addressed to 9 this time: it succeeds only if the simulator already answers there.
    const CliResult read = runCli(QStringList{QStringLiteral("read"), QStringLiteral("--json")} + serial(sim.serialPath(), 9));
    QVERIFY2(read.exitCode == 0, qPrintable(read.text()));
}

void TstCliAddress::takenAfterRestart_data() { addWays(); }

void TstCliAddress::takenAfterRestart() {
    QFETCH(QString, how);
    QTemporaryDir dir;
    RtuPeer peer;
    QVERIFY2(peer.start(1), qPrintable(peer.errorString()));
    const CliResult r = changeAddress(how, peer.path(), 1, 9, dir.path());
    // The exit code is 0 although the server still answers at 1: an acknowledged address counts as
    // written, and the note on stderr tells the rest.
    QVERIFY2(r.exitCode == 0, qPrintable(r.text()));
    QVERIFY2(r.err.contains("took address 9; it answers at 1 until it restarts"), r.err.constData());
    // The stored address is 9, read where the server answers.
    const CliResult check = runCli(QStringList{QStringLiteral("send"), QStringLiteral("--crc"), QStringLiteral("01 03 00 B1 00 01"),
                                               QStringLiteral("--port"), peer.path()});
    // The request asks unit 1 for one register at 0x00B1, which is 177. In the expected answer 02
    // is the byte count and 00 09 the stored value, 9.
    QVERIFY2(check.exitCode == 0 && check.out.contains("01 03 02 00 09"), qPrintable(check.text()));
}

QTEST_GUILESS_MAIN(TstCliAddress)
#include "tst_cli_address.moc"
