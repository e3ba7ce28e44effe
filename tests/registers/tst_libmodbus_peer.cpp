/*
 * A full register read and two writes go from the tool's road, over a simulated serial cable, to
 * libmodbus and back, and the decoded values are compared with what was put into the registers.
 * Three threads take part: one carries bytes across the cable, one answers requests, and the
 * test's own runs the road's event loop. The register map is shared between the last two and
 * guarded by a mutex. It is filled before serving starts and looked at again once the send queue
 * is empty.
 */
#include <QTest>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <modbus.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "registers/road_fixture.h"
#include "support/pty_pair.h"

namespace {

QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Two pseudo-terminals joined back to back: what the tool writes to one comes
// out of the other, as on a cable between two serial ports.
class PtyCable {
public:
    PtyCable() : m_thread([this] { run(); }) {}
    // Joining here, before the members go, keeps both terminals open until the loop has ended. An
    // idle loop sees the flag within 20 ms.
    ~PtyCable() {
        m_stop = true;
        m_thread.join();
    }
    QString toolSide() const { return m_a.slavePath(); }
    QString peerSide() const { return m_b.slavePath(); }
    bool isValid() const { return m_a.isValid() && m_b.isValid(); }

private:
    void run() {
        while (!m_stop) {
            pollfd fds[2] = {{m_a.masterFd(), POLLIN, 0}, {m_b.masterFd(), POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0) continue;
            // One ready side is enough to try both, so a read on the idle side has to return at
            // once.
            pass(m_a.masterFd(), m_b);
            pass(m_b.masterFd(), m_a);
        }
    }
    static void pass(int from, PtyPair &to) {
        char buf[512];
        // At most 512 bytes move per call; what is left makes the next poll return immediately.
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n > 0) to.write(QByteArray(buf, int(n)));
    }
    PtyPair m_a, m_b;
    std::atomic<bool> m_stop{false};
    // Declared last: the thread starts during construction and uses the members above at once.
    std::thread m_thread;
};

// libmodbus serving one slave's registers on its side of the cable, in a thread.
class LibmodbusSlave {
public:
    // Serves coils 0 to 7, inputs 32 to 39 and holding registers 0 to 4399. On failure the
    // constructor returns early with the error text set, so error() has to be checked before
    // start().
    LibmodbusSlave(const QString &device, int slave)
        : m_map(modbus_mapping_new_start_address(0, 8, 32, 8, 0, 4400, 0, 0)) {
        m_ctx = modbus_new_rtu(QFile::encodeName(device).constData(), 115200, 'N', 8, 1);
        if (!m_ctx || !m_map || modbus_set_slave(m_ctx, slave) != 0 || modbus_connect(m_ctx) != 0) {
            m_error = QString::fromLocal8Bit(modbus_strerror(errno));
            return;
        }
        // Wake up now and then to see whether to stop.
        modbus_set_indication_timeout(m_ctx, 0, 100000);
    }
    ~LibmodbusSlave() {
        // The thread uses both the context and the map, so it must end before they are freed. It
        // is not joinable when start() was never called.
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        if (m_map) modbus_mapping_free(m_map);
    }
    QString error() const { return m_error; }
    // Call this once: assigning to a thread that is still running ends the program.
    void start() {
        m_thread = std::thread([this] { serve(); });
    }
    // The registers, coils and inputs, under the lock the server holds while replying.
    template <typename F>
    void withMap(F f) {
        // The mutex is not recursive, so f must not call withMap() again.
        std::lock_guard<std::mutex> lock(m_mutex);
        f(*m_map);
    }
    int replies() const { return m_replies; }

private:
    void serve() {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        while (!m_stop) {
            // Waiting happens outside the lock; otherwise withMap() could be held off while the
            // line is idle.
            const int rc = modbus_receive(m_ctx, query);
            if (rc <= 0) continue;  // time-out, another slave's request, or a bad frame
            std::lock_guard<std::mutex> lock(m_mutex);
            // A write request changes the map inside this call, hence the lock.
            if (modbus_reply(m_ctx, query, rc, m_map) > 0) ++m_replies;
        }
    }
    modbus_t *m_ctx = nullptr;
    modbus_mapping_t *m_map;
    std::mutex m_mutex;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_replies{0};
    std::thread m_thread;
    QString m_error;
};

// Packs two bytes into a register, high byte first, so "mo" becomes 0x6D6F. Shorter text is padded
// with zeros, longer text is cut at 2 * count bytes.
void putText(modbus_mapping_t &m, int first, int count, const QByteArray &utf8) {
    for (int i = 0; i < count; ++i) {
        const quint8 hi = 2 * i < utf8.size() ? quint8(utf8[2 * i]) : 0;
        const quint8 lo = 2 * i + 1 < utf8.size() ? quint8(utf8[2 * i + 1]) : 0;
        m.tab_registers[first + i] = quint16(hi << 8 | lo);
    }
}

}  // namespace

// A cross-check with an independent Modbus implementation: libmodbus, not the
// simulator, serves a controller's registers on a serial line. The tool's
// requests must be accepted by it and its answers decode right.
class TstLibmodbusPeer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullReadAndWrites();
};

void TstLibmodbusPeer::fullReadAndWrites() {
    PtyCable cable;
    QVERIFY(cable.isValid());
    LibmodbusSlave slave(cable.peerSide(), 1);
    QVERIFY2(slave.error().isEmpty(), qPrintable(slave.error()));
    slave.withMap([](modbus_mapping_t &m) {
        m.tab_bits[2] = 1;        // output 3 on
        // The index counts from the map's first input, 32, so this is address 33.
        m.tab_input_bits[1] = 1;  // input 2 on
        putText(m, 4232, 16, "libmodbus 从机");
        m.tab_registers[174] = 0x0025;  // 9600, even parity, 8 data bits, 1 stop bit
        m.tab_registers[175] = 0x801B;
        m.tab_registers[176] = 1;
        m.tab_registers[177] = 1;
        m.tab_registers[180] = 0x0A05;
        m.tab_registers[181] = 0x0320;
        // Each byte holds two decimal digits as hex: 0x2401 is year 24, month 01.
        m.tab_registers[106] = 0x2401;  // 2024-01-02 03:04:05, Tuesday
        m.tab_registers[107] = 0x0203;
        m.tab_registers[108] = 0x0405;
        m.tab_registers[109] = 0x0002;
        // Registers 152 and 153 stay zero, which gives the trailing zeros in the logic event
        // expected below.
        m.tab_registers[150] = 0x2101;  // logic command 3
        m.tab_registers[151] = 0x0301;
        m.tab_registers[4171] = 0x0A00;  // WAN-IP 10.0.1.2
        m.tab_registers[4172] = 0x0102;
        m.tab_registers[4213] = 502;
        m.tab_registers[4214] = 1502;
        putText(m, 4181, 32, "modbus.example");
    });
    slave.start();

    RoadFixture f(TProcessState::KindTR8LW);
    processState().setCurrentDevId(1);
    f.road->setBaudText("115200");
    QVERIFY(f.comm.Open(cable.toolSide(), 115200, TParity::None, TByteSize::_8, TStopBits::_1));
    f.road->dxBarLargeButtonQueryClick();
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 60000);
    // The queue also empties after repeated time-outs, so only the absence of warnings shows that
    // the read was really answered.
    QCOMPARE(RoadFixture::messagesOf(f.serialLog, ltWarn), QStringList{});
    QCOMPARE(slave.replies(), kFullReadAnswersTR8LW);

    QCOMPARE(f.grid.row("cxMultiEditorRowDevname")->cellText(0), "libmodbus 从机");
    QCOMPARE(f.grid.row("cxMultiEditorRow485Param")->cellTexts(), (QStringList{"9600", "EVEN", "8", "1"}));
    QCOMPARE(f.grid.row("cxMultiEditorRowWanIP")->cellText(0), "10.0.1.2");
    QCOMPARE(f.grid.row("cxMultiEditorRowtcpcIP")->cellText(0), "modbus.example");
    QCOMPARE(f.grid.row("cxMultiEditorRowtcpcPort")->cellText(0), "502");
    QCOMPARE(f.grid.row("cxMultiEditorRowtcpMonitor")->cellText(0), "1502");
    QCOMPARE(f.grid.row("cxMultiEditorRowstassid")->cellText(0), "");
    QCOMPARE(processState().tcpServerPort(), quint16(1502));
    QCOMPARE(f.eventsOf("name"), QStringList{"name Dev Name:libmodbus 从机"});
    QCOMPARE(f.eventsOf("sw"), QStringList{"sw MCU Software Version:V10.0.5"});
    QCOMPARE(f.eventsOf("hw"), QStringList{"hw MCU Hardware Version:V3.2"});
    QCOMPARE(f.eventsOf("clock"), QStringList{"clock 2024-01-02 03:04:05 2"});
    // Bits are packed from the lowest up: input 2 gives 02, output 3 gives 04.
    QCOMPARE(f.eventsOf("inputs"), QStringList{"inputs 02"});
    QCOMPARE(f.eventsOf("outputs"), QStringList{"outputs 04 8"});
    QVERIFY(f.eventsOf("logic").contains("logic 150 2101030100000000"));

    // Writes: a coil and a register, acknowledged by libmodbus's echo.
    f.events.clear();
    QVERIFY(f.road->enqueueWrite(TRegisterMap::KeyOutputs, writeCoilFrame(1, 0, true)));
    // 0x1F90 is 8080, replacing the 502 set above.
    QVERIFY(f.road->enqueueWrite(f.grid.row("cxMultiEditorRowtcpcPort"), writeRegistersFrame(1, 4213, hex("1F90"))));
    QTRY_VERIFY_WITH_TIMEOUT(f.queue().isEmpty(), 30000);
    // Two writes, but one event: the coil's echo. The register write is confirmed in the map
    // below.
    QCOMPARE(f.events, QStringList{"echo 01050000FF00 5"});
    QCOMPARE(RoadFixture::messagesOf(f.serialLog, ltWarn), QStringList{});
    // A failing QCOMPARE leaves only the lambda, not the test, so nothing that depends on it
    // should follow.
    slave.withMap([](modbus_mapping_t &m) {
        QCOMPARE(int(m.tab_bits[0]), 1);
        QCOMPARE(int(m.tab_registers[4213]), 8080);
    });
}

QTEST_GUILESS_MAIN(TstLibmodbusPeer)
#include "tst_libmodbus_peer.moc"
