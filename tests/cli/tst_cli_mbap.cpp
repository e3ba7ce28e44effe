/*
 * Starts one simulator with two TCP ports and runs the command-line tool against both, expecting
 * the same controller data whichever framing carries the request. initTestCase must succeed first,
 * since it starts m_sim and fills m_mbap. The tests build their arguments with host() and compare
 * the tool's JSON, exit codes and messages. The simulator lives for the whole run, so a name
 * written by one test is still there for the tests after it.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include "cli/cli_process.h"
#include "support/sim_process.h"

// zeqio-cli behind a Modbus TCP gateway: the simulator serving its
// controllers both ways, RTU over TCP and Modbus TCP (--mbap).
class TstCliMbap : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_sim.stop(); }
    void readOverMbapEqualsReadOverRtu();
    void writeOverMbapIsStored();
    void wrongFramingIsNamedAtOnce();
    void framingNeedsHost();

private:
    // An empty framing leaves --framing out altogether, so the tool falls back on its own choice.
    // readOverMbapEqualsReadOverRtu uses that for its RTU side, while other tests name "rtu"
    // outright.
    QStringList host(quint16 port, const QString &framing) const {
        QStringList a{QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--tcp-port"), QString::number(port),
                      QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--lang"), QStringLiteral("en")};
        if (!framing.isEmpty()) a << QStringLiteral("--framing") << framing;
        return a;
    }
    CliResult read(const QStringList &where) {
        return runCli(QStringList{QStringLiteral("read")} + where + QStringList{QStringLiteral("--json")});
    }

    SimProcess m_sim;
    // Stays 0 until initTestCase has parsed it; the RTU port is asked from m_sim.tcpPort()
    // instead.
    quint16 m_mbap = 0;
};

void TstCliMbap::initTestCase() {
    // Port 0 fixes no number, so the ports in use have to be asked from the running simulator
    // afterwards.
    QVERIFY2(m_sim.start({QStringLiteral("--no-udp"), QStringLiteral("--no-serial"), QStringLiteral("--tcp-port"),
                          QStringLiteral("0"), QStringLiteral("--mbap"), QStringLiteral("0")}),
             qPrintable(m_sim.errorString()));
    // A ready line holding "mbap=40123" gives m_mbap 40123. Without a match the setup fails here,
    // before a test could try port 0.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("mbap=(\\d+)")).match(m_sim.readyLine());
    QVERIFY2(m.hasMatch(), qPrintable(m_sim.readyLine()));
    m_mbap = quint16(m.captured(1).toUInt());
}

void TstCliMbap::readOverMbapEqualsReadOverRtu() {
    const CliResult rtu = read(host(m_sim.tcpPort(), QString()));
    QVERIFY2(rtu.exitCode == 0, qPrintable(rtu.text()));
    const CliResult mbap = read(host(m_mbap, QStringLiteral("mbap")));
    QVERIFY2(mbap.exitCode == 0, qPrintable(mbap.text()));
    QJsonObject a = QJsonDocument::fromJson(rtu.out).object();
    QJsonObject b = QJsonDocument::fromJson(mbap.out).object();
    // Two empty objects would compare equal below, so the RTU side must hold some rows first.
    QVERIFY(!a.value(QStringLiteral("rows")).toObject().isEmpty());
    // The clock runs on between the reads; everything else is the same controller.
    for (QJsonObject *o : {&a, &b}) {
        o->remove(QStringLiteral("clock"));
        o->remove(QStringLiteral("where"));
        o->remove(QStringLiteral("analog"));
    }
    QCOMPARE(b.value(QStringLiteral("rows")), a.value(QStringLiteral("rows")));
    QCOMPARE(b.value(QStringLiteral("io")), a.value(QStringLiteral("io")));
}

void TstCliMbap::writeOverMbapIsStored() {
    const CliResult w = runCli(QStringList{QStringLiteral("write")} + host(m_mbap, QStringLiteral("mbap")) +
                               QStringList{QStringLiteral("Devname=Gateway-7")});
    QVERIFY2(w.exitCode == 0, qPrintable(w.text()));
    // Written through one port and read back through the other: the name has to have reached the
    // controller that both framings share.
    const CliResult r = read(host(m_sim.tcpPort(), QStringLiteral("rtu")));
    QCOMPARE(QJsonDocument::fromJson(r.out).object().value(QStringLiteral("rows")).toObject()
                 .value(QStringLiteral("cxMultiEditorRowDevname")).toString(),
             QStringLiteral("Gateway-7"));
}

void TstCliMbap::wrongFramingIsNamedAtOnce() {
    // Modbus TCP framing to our controllers' own server, which ignores what
    // it cannot read: the first time-out points at the framing, once.
    CliResult r = read(host(m_sim.tcpPort(), QStringLiteral("mbap")));
    QCOMPARE(r.exitCode, 2);
    // Exactly one: a hint repeated for each request that times out would fail here, and so would a
    // missing one.
    QCOMPARE(r.text().count(QStringLiteral("choose the framing RTU over TCP")), 1);
    // RTU framing to the gateway: it ignores the misframed request just as well.
    r = read(host(m_mbap, QStringLiteral("rtu")));
    QVERIFY(r.exitCode != 0);
}

void TstCliMbap::framingNeedsHost() {
    const CliResult r = runCli({QStringLiteral("read"), QStringLiteral("--port"), QStringLiteral("/dev/null"),
                                QStringLiteral("--framing"), QStringLiteral("mbap"), QStringLiteral("--kind"), QStringLiteral("13")});
    // Exit code 4 stands for arguments that do not fit together, as opposed to the 2 that a silent
    // controller gives above.
    QCOMPARE(r.exitCode, 4);
    QVERIFY2(r.text().contains(QStringLiteral("--framing goes with --host")), qPrintable(r.text()));
    // With --host present the framing name itself is judged: "udp" is refused with the same code.
    QCOMPARE(runCli({QStringLiteral("read"), QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--framing"),
                     QStringLiteral("udp"), QStringLiteral("--kind"), QStringLiteral("13")}).exitCode,
             4);
}

QTEST_GUILESS_MAIN(TstCliMbap)
#include "tst_cli_mbap.moc"
