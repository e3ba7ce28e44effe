/*
 * Builds a small network with NetnsLab, starts two simulators in it and checks what the tool's
 * network search prints. run() starts the tool inside the "tool" namespace and hands back its exit
 * code and both output streams. Where namespaces cannot be set up, the tests are skipped, or fail
 * if netnsRequired() says so.
 */
#include <QProcess>
#include <QTest>

#include "discovery/netns_lab.h"

// zeqio-cli's network search on a LAN of network namespaces: the tool in one,
// a TR8 and a TR4 in others, all on one bridge.
class TstCliNetns : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_lab.destroy(); }
    void searchNetListsEveryController();
    void searchNetWithNobodyOnThePort();

private:
    // Runs zeqio-cli in the tool's namespace; its exit code, stdout, stderr.
    int run(const QStringList &args, QByteArray *out, QByteArray *err);
    NetnsLab m_lab;
};

void TstCliNetns::initTestCase() {
    // Both simulators can use the same two port numbers because each has a namespace, and so an
    // address, of its own. The search test names no port, so it relies on 48899 being the one the
    // tool searches by default.
    const auto sim = [this](const QString &host, const QString &kind, const QString &name) {
        return m_lab.startSim(host, {"--no-serial", "--kind", kind, "--udp-port", "48899", "--tcp-port", "28899", "--name", name});
    };
    // The order matters: the simulators are started only once the namespaces exist, and the first
    // failure stops the chain, leaving its reason in m_lab.error().
    if (!m_lab.create({"tool", "press", "pump"}) || !sim("press", "11", "Press-1") || !sim("pump", "13", "Pump-2")) {
        if (netnsRequired()) QFAIL(qPrintable(QStringLiteral("cannot build network namespaces: ") + m_lab.error()));
        QSKIP(qPrintable(QStringLiteral("network namespaces unavailable: ") + m_lab.error()));
    }
}

int TstCliNetns::run(const QStringList &args, QByteArray *out, QByteArray *err) {
    QProcess *p = m_lab.start(QStringLiteral("tool"), QStringLiteral(ZEQIO_CLI), args + QStringList{QStringLiteral("--lang"), QStringLiteral("en")});
    // A tool that did not start or runs past 15 seconds gives -1 and leaves out and err as they
    // were. One that crashed also gives -1, but with its output filled in.
    if (!p || !p->waitForFinished(15000)) return -1;
    *out = p->readAllStandardOutput();
    *err = p->readAllStandardError();
    return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
}

void TstCliNetns::searchNetListsEveryController() {
    QByteArray out, err;
    const int rc = run({QStringLiteral("search"), QStringLiteral("--net"), QStringLiteral("--wait"), QStringLiteral("1500")}, &out, &err);
    QVERIFY2(rc == 0, err.constData());
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Controllers may answer in either order. Sorting puts the lines in order of address text, and
    // the checks below count on the address of "press" sorting before that of "pump".
    lines.sort();
    QCOMPARE(lines.size(), 2);
    // One line per controller: its address on the LAN first, its name last.
    QVERIFY2(lines[0].startsWith(m_lab.address(QStringLiteral("press")) + QLatin1Char(' ')) && lines[0].endsWith(QStringLiteral("Press-1")),
             qPrintable(lines[0]));
    QVERIFY2(lines[1].startsWith(m_lab.address(QStringLiteral("pump")) + QLatin1Char(' ')) && lines[1].endsWith(QStringLiteral("Pump-2")),
             qPrintable(lines[1]));
}

void TstCliNetns::searchNetWithNobodyOnThePort() {
    QByteArray out, err;
    const int rc = run({QStringLiteral("search"), QStringLiteral("--net"), QStringLiteral("--search-port"), QStringLiteral("48999"),
                        QStringLiteral("--wait"), QStringLiteral("500")},
                       &out, &err);
    // Finding nobody has an exit code of its own, and the message goes to stderr, so a script
    // reading stdout gets no stray line.
    QCOMPARE(rc, 2);
    QVERIFY2(out.isEmpty() && err.contains("No controller found."), (out + err).constData());
}

QTEST_GUILESS_MAIN(TstCliNetns)
#include "tst_cli_netns.moc"
