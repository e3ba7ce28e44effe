/*
 * Checks the listening session against real traffic. mbpoll talks to the simulator through
 * TBusJoin, the session listens on the join's listener pty, and the simulator's own log is the
 * truth that the session's exchanges must match in order and content. The capture is then written
 * as text and replayed into a second session, which must show the same rows. Two smaller tests use
 * a bare pty to check that the port is opened for reading only and that a held port is refused.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSerialPort>
#include <QTest>

#include <fcntl.h>

#include "monitor/bus_join.h"
#include "monitor/frames.h"
#include "monitor/monitor_session.h"
#include "support/run_until.h"
#include "support/sim_process.h"

namespace {

// What the controller received and answered, from its own log: one pair per
// request, the answer empty when it kept silent.
QList<QPair<QByteArray, QByteArray>> simExchanges(const QByteArray &log) {
    // Matches a token without spaces, an arrow and upper-case hex. "<-" opens a pair and "->" adds
    // to the latest one, so an answer logged in several lines comes out whole, and one with no
    // request before it is dropped.
    static const QRegularExpression re(QStringLiteral("^\\S+ (<-|->) ([0-9A-F ]+)$"));
    QList<QPair<QByteArray, QByteArray>> out;
    for (const QByteArray &raw : log.split('\n')) {
        const QRegularExpressionMatch m = re.match(QString::fromLatin1(raw).trimmed());
        if (!m.hasMatch()) continue;
        const QByteArray bytes = QByteArray::fromHex(m.captured(2).toLatin1());
        if (m.captured(1) == QLatin1String("<-")) out.append({bytes, {}});
        else if (!out.isEmpty()) out.last().second += bytes;
    }
    return out;
}

// The fds this process holds on `path`.
QSet<int> fdsOn(const QString &path) {
    // Entries are links compared by their target, so `path` must be the real device path and not a
    // link to it. QDir::System lets in links to devices, pipes and sockets, which are not regular
    // files.
    QSet<int> out;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System))
        if (QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + fd) == path) out.insert(fd.toInt());
    return out;
}

// The access mode an fd was opened with, from its flags in /proc (octal).
int accessMode(int fd) {
    QFile info(QStringLiteral("/proc/self/fdinfo/%1").arg(fd));
    if (!info.open(QIODevice::ReadOnly)) return -1;
    // A value such as 0100002 is octal, and masking it with O_ACCMODE leaves 2, O_RDWR. O_RDONLY
    // is 0, so a failure returns -1 to be told apart from it.
    for (const QByteArray &line : info.readAll().split('\n'))
        if (line.startsWith("flags:")) return int(line.mid(6).trimmed().toInt(nullptr, 8) & O_ACCMODE);
    return -1;
}

struct TRun {
    QStringList mbpoll;          // arguments before the device (and values after it)
    QStringList values;
    QByteArray secondMaster;     // a second master's request after this run
    QByteArray noise;            // noise after this run
};
using TRuns = QList<TRun>;

QStringList pollArgs(const QString &device, const TRun &run) {
    // -1 polls once, -0 counts references from 0, so "-r 4232" goes out as 0x1088, and -o 0.3
    // waits 0.3 s for an answer. mbpoll takes the device after its options and writes when values
    // follow it.
    return QStringList{QStringLiteral("-m"), QStringLiteral("rtu"), QStringLiteral("-b"), QStringLiteral("115200"),
                       QStringLiteral("-P"), QStringLiteral("none"), QStringLiteral("-1"), QStringLiteral("-0"),
                       QStringLiteral("-o"), QStringLiteral("0.3")} +
           run.mbpoll + QStringList{device} + run.values;
}

}  // namespace

Q_DECLARE_METATYPE(TRuns)

// mbpoll masters the simulator over a bus of the test's own; the monitor
// listens on the same bus and must see exactly what the master asked and
// the controller answered, exchange by exchange.
class TstBusMonitor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tableEqualsTheBus_data();
    void tableEqualsTheBus();
    void listensReadOnly();
    void heldPortIsRefused();
};

void TstBusMonitor::tableEqualsTheBus_data() {
    QTest::addColumn<int>("pieceBytes");
    QTest::addColumn<int>("pauseMs");
    QTest::addColumn<QByteArray>("noiseBeforeAnswer");
    QTest::addColumn<TRuns>("runs");
    QTest::addColumn<QStringList>("describedAs");
    QTest::addColumn<quint32>("someFlag");
    const TRun name{{"-a", "7", "-t", "4", "-r", "4232", "-c", "16"}, {}, {}, {}};
    const TRun coils{{"-a", "7", "-t", "0", "-r", "0", "-c", "8"}, {}, {}, {}};
    const TRun inputs{{"-a", "7", "-t", "1", "-r", "32", "-c", "8"}, {}, {}, {}};
    // Reference 2, counted from 0, is the third output, which is why the table must say DO-3.
    const TRun switchOn{{"-a", "7", "-t", "0", "-r", "2"}, {"1"}, {}, {}};
    const TRun mode{{"-a", "7", "-t", "4", "-r", "182", "-c", "1"}, {}, {}, {}};
    const TRun badRange{{"-a", "7", "-t", "4", "-r", "3000", "-c", "2"}, {}, {}, {}};
    // The simulator is started at address 7, so nobody answers at 9.
    const TRun silent{{"-a", "9", "-t", "4", "-r", "0", "-c", "1"}, {}, {}, {}};
    const QStringList none;
    QTest::newRow("reads and a write") << 0 << 0 << QByteArray() << TRuns{name, coils, inputs, switchOn}
                                       << QStringList{"Device Name = 'Pump-3'", "DO-3 = on"} << 0u;
    // The name answer has 3 + 32 + 2 = 37 bytes; in 3-byte pieces it takes 12 pauses of 15 ms, 180
    // ms, within the 300 ms the monitor is set to wait.
    QTest::newRow("answers in pieces with pauses") << 3 << 15 << QByteArray() << TRuns{name, coils, mode} << none << 0u;
    QTest::newRow("noise before every answer")
        << 0 << 0 << QByteArray::fromHex("FF00") << TRuns{coils, inputs} << none << quint32(TBusExchange::FlagNoise);
    QTest::newRow("an exception") << 0 << 0 << QByteArray() << TRuns{badRange, mode} << none
                                  << quint32(TBusExchange::FlagException);
    QTest::newRow("a silent controller") << 0 << 0 << QByteArray() << TRuns{silent, coils} << none
                                         << quint32(TBusExchange::FlagNoAnswer);
    TRun withSecond = coils;
    withSecond.secondMaster = withCrc("07 03 00 B1 00 01");
    TRun withNoise = inputs;
    withNoise.noise = QByteArray::fromHex("5500AA");
    QTest::newRow("a second master, noise between")
        << 0 << 0 << QByteArray() << TRuns{withSecond, withNoise, mode} << QStringList{} << quint32(TBusExchange::FlagNoise);
}

void TstBusMonitor::tableEqualsTheBus() {
    QFETCH(int, pieceBytes);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, noiseBeforeAnswer);
    QFETCH(TRuns, runs);
    QFETCH(QStringList, describedAs);
    QFETCH(quint32, someFlag);

    SimProcess sim;
    QVERIFY2(sim.start({"--kind", "11", "--address", "7", "--name", "Pump-3", "--no-tcp", "--no-udp", "-v"}),
             qPrintable(sim.errorString()));
    TBusJoin bus;
    QVERIFY(bus.toController(sim.serialPath()));
    // Set before the first poll, as the join reads these fields each time the controller's bytes
    // arrive.
    bus.pieceBytes = pieceBytes;
    bus.pauseMs = pauseMs;
    bus.noiseBeforeAnswer = noiseBeforeAnswer;

    TMonitorSession monitor;
    monitor.kinds().setDefaultKind(11);
    monitor.setAnswerTimeoutMs(300);
    TrOpenCom line;
    line.sComName = bus.listenerPath().toLocal8Bit();
    line.BaudRate = 115200;
    QVERIFY2(monitor.start(line), qPrintable(monitor.errorText()));
    QList<TBusExchange> rows;
    connect(&monitor, &TMonitorSession::exchangeFound, this, [&](const TBusExchange &r) { rows.append(r); });

    for (const TRun &run : runs) {
        QProcess poll;
        poll.start(QStringLiteral("mbpoll"), pollArgs(bus.masterPath(), run));
        // The join's notifiers live in this thread, so the wait has to keep the event loop
        // turning; a blocking waitForFinished() would leave mbpoll without answers. The exit code
        // is not looked at: the simulator's log decides.
        QVERIFY(runUntil([&] { return poll.state() == QProcess::NotRunning; }, 20000));
        if (!run.secondMaster.isEmpty()) {
            // Taken before the request, because secondMaster() passes that to the listener at
            // once. A request of 8 bytes and an answer of 7 (address, function, byte count, one
            // register, CRC) make 15.
            const qint64 before = bus.bytesToListener();
            bus.secondMaster(run.secondMaster);
            // Its answer passes the bus before the next master speaks.
            QVERIFY(runUntil([&] { return bus.bytesToListener() >= before + run.secondMaster.size() + 7; }, 5000));
        }
        if (!run.noise.isEmpty()) bus.noise(run.noise);
    }
    const auto truth = simExchanges(sim.stderrText());
    QVERIFY(!truth.isEmpty());
    auto framesSeen = [&] {
        return std::count_if(rows.begin(), rows.end(), [](const TBusExchange &r) { return r.kind == TBusExchange::Exchange; });
    };
    // Bytes may still be on their way to the monitor when the last poll ends. The result is left
    // unchecked because the size comparison below reports a shortfall with both numbers.
    runUntil([&] { return framesSeen() >= truth.size(); }, 5000);
    monitor.stop();

    QList<QPair<QByteArray, QByteArray>> seen;
    quint32 allFlags = 0;
    for (const TBusExchange &r : rows) {
        allFlags |= r.flags;
        // An orphan would mean an answer cut off from its request, which no case here may cause.
        // Noise rows stay out of `seen`, but their flags count.
        QVERIFY2(r.kind != TBusExchange::Orphan, qPrintable(hexOf(r.answer)));
        if (r.kind == TBusExchange::Exchange) seen.append({r.request, r.answer});
    }
    QCOMPARE(seen.size(), truth.size());
    for (int i = 0; i < truth.size(); ++i) {
        QCOMPARE(hexOf(seen[i].first), hexOf(truth[i].first));
        QCOMPARE(hexOf(seen[i].second), hexOf(truth[i].second));
    }
    // One bit of someFlag on one row is enough; 0 means that the case asks for no flag.
    if (someFlag) QVERIFY2(allFlags & someFlag, qPrintable(QString::number(allFlags, 16)));
    QStringList described;
    for (int r = 0; r < monitor.model().storedRows(); ++r)
        described << monitor.model().cellText(r, TExchangeModel::ColRows);
    // The cells are joined only for the search and the failure message; a text may stand in
    // whichever row.
    for (const QString &text : describedAs)
        QVERIFY2(described.join('|').contains(text), qPrintable(described.join('|')));
    // What is saved as raw bytes loads back into the same table.
    QString error;
    TBusCapture loaded;
    QVERIFY2(TBusCapture::fromText(monitor.capture().toText(), &loaded, &error), qPrintable(error));
    // Same kind and time-out as the first session, so that a difference can come only from the
    // capture's way through text.
    TMonitorSession again;
    again.kinds().setDefaultKind(11);
    again.setAnswerTimeoutMs(300);
    again.replay(loaded);
    QCOMPARE(again.model().storedRows(), monitor.model().storedRows());
    for (int r = 0; r < again.model().storedRows(); ++r)
        for (int c : {int(TExchangeModel::ColRequest), int(TExchangeModel::ColAnswer), int(TExchangeModel::ColFlags)})
            QCOMPARE(again.model().cellText(r, c), monitor.model().cellText(r, c));
}

void TstBusMonitor::listensReadOnly() {
    PtyPair line;
    TMonitorSession monitor;
    TrOpenCom settings;
    settings.sComName = line.slavePath().toLocal8Bit();
    // The pty pair may hold the device itself, so only descriptors added by start() count.
    const QSet<int> before = fdsOn(line.slavePath());
    QVERIFY2(monitor.start(settings), qPrintable(monitor.errorText()));
    const QSet<int> opened = fdsOn(line.slavePath()) - before;
    QCOMPARE(opened.size(), 1);
    const int fd = *opened.begin();
    // The descriptor cannot write: no byte can reach the bus through it.
    QCOMPARE(accessMode(fd), O_RDONLY);
    line.write(withCrc("01 03 00 00 00 01"));
    // Six bytes and the CRC make 8: the read-only descriptor does receive.
    QVERIFY(runUntil([&] { return monitor.capture().bytes == 8; }, 5000));
    // A terminal left in echo mode would send the bytes back to the master side by itself, without
    // a write through the descriptor.
    QCOMPARE(line.readUntilQuiet(50, 200), QByteArray());
}

void TstBusMonitor::heldPortIsRefused() {
    PtyPair line;
    TrOpenCom settings;
    settings.sComName = line.slavePath().toLocal8Bit();
    {
        // Another serial port of this system holds it (the window's link).
        QSerialPort holder(line.slavePath());
        QVERIFY(holder.open(QIODevice::ReadWrite));
        TMonitorSession monitor;
        QVERIFY(!monitor.start(settings));
        QVERIFY(monitor.errorText().contains(line.slavePath()));
        QCOMPARE(monitor.state(), TMonitorSession::TState::Idle);
    }
    // The holder is closed by now, so this refusal comes from the lookup alone, and its text is
    // passed on unchanged.
    TMonitorSession monitor;
    monitor.port().setHolderLookup([](const QString &port) { return QStringLiteral("held: %1").arg(port); });
    QVERIFY(!monitor.start(settings));
    QCOMPARE(monitor.errorText(), QStringLiteral("held: %1").arg(line.slavePath()));
}

// A QCoreApplication gives the event loop that notifiers and processes need, without a display.
QTEST_GUILESS_MAIN(TstBusMonitor)
#include "tst_bus_monitor.moc"
