// The controller's eight logic commands act on its outputs, written as the tool writes them.
#include "sim_wire.h"
#include "support/sim_process.h"

#include <QtTest>

using wire::rtu;

// Writes logic commands into the controller's registers over Modbus, then changes inputs, analog
// values or buttons from the console and watches the outputs. The table test puts each of its rows
// into a different command slot, so all eight are used, and checks the outputs before and after
// the trigger. The second test erases a command and shows that its output is left as it was.
// Outputs are polled, since the logic runs on its own and not within the write.
class SimLogicTest : public QObject {
    Q_OBJECT

private:
    SimProcess sim;
    std::unique_ptr<TtyClient> tty;

    // Runs console commands and waits until the simulator has taken them.
    void run(const QStringList &commands) {
        // The commands go out without waiting; the answer to the echo that follows them shows they
        // were all taken.
        for (const QString &c : commands) sim.command(c);
        QCOMPARE(sim.request(QStringLiteral("echo done")), QStringLiteral("done"));
    }

private Q_SLOTS:
    void cleanup() {
        tty.reset();
        sim.stop();
    }

    void commandActsOnAnOutput_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<QByteArray>("data");  // the eight bytes of the command
        QTest::addColumn<QStringList>("setup");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QStringList>("trigger");
        QTest::addColumn<QString>("after");
        // Takes ints because values such as 0xC8 would be a narrowing error in a braced list of
        // signed char.
        const auto bytes = [](std::initializer_list<int> b) {
            QByteArray out;
            for (int v : b) out.append(char(v));
            return out;
        };
        // input, output, action, condition, threshold (2), reserved (2)
        QTest::newRow("follow") << 0 << bytes({0x21, 0, 1, 1, 0, 0, 0, 0}) << QStringList()
                                << "coils 0 0 0 0" << QStringList{"di 2 on"} << "coils 1 0 0 0";
        // The input is already on when the command is written, so the output has to follow its
        // level, not only a change.
        QTest::newRow("follow, input falls") << 1 << bytes({0x21, 0, 1, 1, 0, 0, 0, 0}) << QStringList{"di 2 on"}
                                             << "coils 1 0 0 0" << QStringList{"di 2 off"} << "coils 0 0 0 0";
        // The output comes on with no trigger at all, because the inverted input is off from the
        // start.
        QTest::newRow("inverted follow") << 2 << bytes({0x23, 1, 1, 2, 0, 0, 0, 0}) << QStringList()
                                         << "coils 0 1 0 0" << QStringList{"di 4 on"} << "coils 0 0 0 0";
        // 30.00 degrees: 3000 + 10000.
        QTest::newRow("temperature at least") << 3 << bytes({0x50, 2, 2, 3, 0x32, 0xC8, 0, 0})
                                              << QStringList{"ai 80 1 12500"} << "coils 0 0 0 0"
                                              << QStringList{"ai 80 1 13100"} << "coils 0 0 1 0";
        // 2 V.
        QTest::newRow("voltage at most") << 4 << bytes({0x58, 1, 2, 4, 0x07, 0xD0, 0, 0})
                                         << QStringList{"ai 88 1 5000"} << "coils 0 0 0 0"
                                         << QStringList{"ai 88 1 1500"} << "coils 0 1 0 0";
        // The threshold is 0x1388, 5000. This command only opens the output, so the setup has to
        // switch it on; 1000 leaves it on and 6000 turns it off.
        QTest::newRow("threshold opens") << 5 << bytes({0x59, 3, 1, 3, 0x13, 0x88, 0, 0})
                                         << QStringList{"ai 88 2 1000", "do 4 on"} << "coils 0 0 0 1"
                                         << QStringList{"ai 88 2 6000"} << "coils 0 0 0 0";
        QTest::newRow("button toggles") << 6 << bytes({0x33, 3, 3, 0xFF, 0, 0, 0, 0}) << QStringList()
                                        << "coils 0 0 0 0" << QStringList{"button 4"} << "coils 0 0 0 1";
        // Starts with the output on, so that together with the row above both directions of the
        // toggle are covered.
        QTest::newRow("button toggles back") << 7 << bytes({0x30, 0, 3, 0xFF, 0, 0, 0, 0}) << QStringList{"do 1 on"}
                                             << "coils 1 0 0 0" << QStringList{"button 1"} << "coils 0 0 0 0";
    }
    void commandActsOnAnOutput() {
        QFETCH(int, slot);
        QFETCH(QByteArray, data);
        QFETCH(QStringList, setup);
        QFETCH(QString, before);
        QFETCH(QStringList, trigger);
        QFETCH(QString, after);

        QVERIFY2(sim.start({QStringLiteral("--kind"), QStringLiteral("13"), QStringLiteral("--voltage"),
                            QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}),
                 qPrintable(sim.errorString()));
        tty = std::make_unique<TtyClient>(sim.serialPath());
        QVERIFY(tty->isOpen());
        // The setup comes before the command is written, so the command meets these inputs and
        // outputs from its first pass.
        run(setup);

        // A command is eight bytes, four registers: slot 0 starts at 142, slot 1 at 146 and slot 7
        // at 170.
        const int reg = 142 + 4 * slot;
        // Function 0x10 with its start register, then a count of 4 registers and 8 data bytes. The
        // answer repeats only the first six bytes, up to the register count.
        const QByteArray write = QByteArray::fromHex("0110") + char(reg >> 8) + char(reg & 0xFF) +
                                 QByteArray::fromHex("000408") + data;
        QCOMPARE(tty->transact(rtu(write), 8), rtu(write.left(6)));
        // Reads the slot back to show the command was stored unchanged: 3 header bytes, 8 of data
        // and 2 of CRC make 13.
        QCOMPARE(tty->transact(rtu({1, 3, reg >> 8, reg & 0xFF, 0, 4}), 13), rtu(QByteArray::fromHex("010308") + data));
        QTRY_COMPARE(sim.request(QStringLiteral("get coils")), before);
        run(trigger);
        QTRY_COMPARE(sim.request(QStringLiteral("get coils")), after);
        // The output reads the same over Modbus.
        int bits = 0;
        const QStringList shown = after.split(QLatin1Char(' ')).mid(1);
        // Output 1 is the lowest bit: "coils 0 0 1 0" becomes 1 << 2, so the data byte is 4.
        for (int i = 0; i < shown.size(); ++i) bits |= shown[i].toInt() << i;
        QCOMPARE(tty->transact(rtu({1, 1, 0, 0, 0, 4}), 6), rtu({1, 1, 1, bits}));
    }

    void erasedCommandStopsActing() {
        QVERIFY2(sim.start({QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")}), qPrintable(sim.errorString()));
        tty = std::make_unique<TtyClient>(sim.serialPath());
        // Register 0x8E is 142, the first slot, and input code 0x20 is input 1. fromHex() skips
        // the spaces.
        const QByteArray follow = QByteArray::fromHex("0110008E000408 2000 0101 0000 0000");
        QCOMPARE(tty->transact(rtu(follow), 8), rtu(follow.left(6)));
        run({QStringLiteral("di 1 on")});
        QTRY_COMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 1 0 0 0"));
        // Eight zero bytes erase the slot. The input is still on at this point, so the output is
        // on when the command goes.
        const QByteArray erase = QByteArray::fromHex("0110008E000408 0000 0000 0000 0000");
        QCOMPARE(tty->transact(rtu(erase), 8), rtu(erase.left(6)));
        run({QStringLiteral("di 1 off")});
        QTest::qWait(500);  // an absence to show: give the logic several passes
        // A command still at work would have switched the output off with the input; erasing it
        // does not reset the output either.
        QCOMPARE(sim.request(QStringLiteral("get coils")), QStringLiteral("coils 1 0 0 0"));
    }
};

QTEST_GUILESS_MAIN(SimLogicTest)
#include "sim_logic_test.moc"
