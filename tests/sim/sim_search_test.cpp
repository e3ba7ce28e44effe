// The simulator's answers to the network search, in the forms the tool accepts: four fields,
// a dotted IPv4 address, twelve hex digits of MAC, a name, a whole-number address.
#include "support/sim_process.h"

#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QUdpSocket>
#include <QtTest>
#include <algorithm>

namespace {

// One reply datagram split at its commas. The sender's port is kept because each identity is
// expected to answer from a port of its own.
struct Answer {
    QStringList fields;
    quint16 sourcePort = 0;
};

// Answers that arrive until none has come for `quietMs`.
QList<Answer> collect(QUdpSocket &s, int quietMs = 400) {
    QList<Answer> out;
    // The wait starts afresh after every batch, so quietMs limits the gap between answers and not
    // the total time. The inner loop empties the queue before waiting again.
    while (s.hasPendingDatagrams() || s.waitForReadyRead(quietMs)) {
        while (s.hasPendingDatagrams()) {
            const QNetworkDatagram dg = s.receiveDatagram();
            out.append({QString::fromUtf8(dg.data()).split(QLatin1Char(',')), quint16(dg.senderPort())});
        }
    }
    return out;
}

}  // namespace

// Sends search words over loopback UDP and examines the replies, with the serial line and TCP
// switched off. Replies come back to the one socket that sent the word, so a test calls start(),
// then search(), then collect().
class SimSearchTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    QUdpSocket client;

    void start(const QStringList &extra) {
        QVERIFY2(sim.start(QStringList{QStringLiteral("--no-serial"), QStringLiteral("--no-tcp"),
                                       QStringLiteral("--udp-port"), QStringLiteral("0")} + extra),
                 qPrintable(sim.errorString()));
        // The socket is bound before searching so that the replies have a fixed port to return to.
        // cleanup() closes it, since a socket that is still bound cannot be bound again by the
        // next test.
        QVERIFY(client.bind(QHostAddress::LocalHost, 0));
    }
    void search(const QByteArray &word) {
        QCOMPARE(client.writeDatagram(word, QHostAddress::LocalHost, sim.udpPort()), qint64(word.size()));
    }

private Q_SLOTS:
    void cleanup() {
        sim.stop();
        client.close();
    }

    void eachIdentityAnswersFromItsOwnPort() {
        start({QStringLiteral("--identities"), QStringLiteral("3"), QStringLiteral("--address"), QStringLiteral("252")});
        search("NET-IO");
        QList<Answer> answers = collect(client);
        QCOMPARE(answers.size(), 3);
        // Replies may arrive in any order. Sorting by address text works because the three differ
        // only in the last digit.
        std::sort(answers.begin(), answers.end(),
                  [](const Answer &a, const Answer &b) { return a.fields.value(0) < b.fields.value(0); });

        QSet<quint16> ports;
        QSet<QString> macs, names;
        const QStringList ips{"127.0.0.1", "127.0.0.2", "127.0.0.3"};
        // Addresses count up from 252 and wrap from 253 to 1, so the third controller gets 1.
        const QStringList addresses{"252", "253", "1"};
        // Twelve uppercase digits without separators.
        static const QRegularExpression mac(QStringLiteral("^[0-9A-F]{12}$"));
        for (int k = 0; k < 3; ++k) {
            const QStringList &f = answers[k].fields;
            QCOMPARE(f.size(), 4);
            QCOMPARE(f[0], ips[k]);
            QVERIFY2(mac.match(f[1]).hasMatch(), qPrintable(f[1]));
            QVERIFY(!f[2].isEmpty() && !f[2].contains(QLatin1Char(' ')));
            QCOMPARE(f[3], addresses[k]);
            ports << answers[k].sourcePort;
            macs << f[1];
            names << f[2];
        }
        // A set drops duplicates, so a size of three proves that all three entries differ.
        QCOMPARE(ports.size(), 3);
        QCOMPARE(macs.size(), 3);
        QCOMPARE(names.size(), 3);
        // The first controller answers from the search port itself.
        QCOMPARE(answers[0].sourcePort, sim.udpPort());
        // Locally administered: bit 1 of the first byte.
        QVERIFY(answers[0].fields[1].left(2).toUInt(nullptr, 16) & 0x02);
    }

    void identityFlagsShapeTheAnswer() {
        start({QStringLiteral("--report-ip"), QStringLiteral("192.168.7.20"), QStringLiteral("--mac"),
               QStringLiteral("02:11:22:33:44:5a"), QStringLiteral("--name"), QStringLiteral("Pump-House"),
               QStringLiteral("--address"), QStringLiteral("9"), QStringLiteral("--search-word"), QStringLiteral("FIND")});
        // A search word given on the command line replaces the default one, which must then go
        // unanswered.
        search("NET-IO");
        QVERIFY(collect(client, 300).isEmpty());
        search("FIND");
        const QList<Answer> answers = collect(client);
        QCOMPARE(answers.size(), 1);
        // The MAC was given with colons and a lowercase digit, and is reported without them and in
        // capitals.
        QCOMPARE(answers[0].fields.join(QLatin1Char(',')), QStringLiteral("192.168.7.20,02112233445A,Pump-House,9"));
    }

    void nameFollowsTheNameRegister() {
        start({QStringLiteral("--kind"), QStringLiteral("11")});
        search("NET-IO");
        QList<Answer> answers = collect(client);
        QCOMPARE(answers.size(), 1);
        // With no --name given, the name comes from the registers, which start out with the
        // default for this kind.
        QCOMPARE(answers[0].fields.value(2), QStringLiteral("ZEQ-TR8-LW"));
        // "A B" in the name register: a blank would split the field, so the name is quoted.
        sim.command(QStringLiteral("set hr 4232 %1 %2 0").arg(0x4120).arg(0x4200));
        // The console and UDP are separate channels, so the search could overtake the rename
        // without this round trip. The registers written hold two characters each, high byte
        // first: 0x4120 is "A" and a blank, 0x4200 is "B" and a closing zero.
        QCOMPARE(sim.request(QStringLiteral("echo ok")), QStringLiteral("ok"));
        search("NET-IO");
        answers = collect(client);
        QCOMPARE(answers.size(), 1);
        QCOMPARE(answers[0].fields.value(2), QStringLiteral("\"A B\""));
        // Quiet: no search answers either.
        sim.command(QStringLiteral("quiet on"));
        QCOMPARE(sim.request(QStringLiteral("echo ok")), QStringLiteral("ok"));
        search("NET-IO");
        QVERIFY(collect(client, 300).isEmpty());
    }
};

QTEST_GUILESS_MAIN(SimSearchTest)
#include "sim_search_test.moc"
