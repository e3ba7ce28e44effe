/*
 * Runs several simulated controllers in one process, each alone on its own bus behind its own TCP
 * port. listen() builds the members, accept() ties each client socket to its member's bus and
 * fault shaper, and lines from stdin are routed to one member by number. Faults act in three
 * places: muting the bus, delaying in the shaper, or altering the bytes as a connection writes
 * them. Members are counted from 1 in text and from 0 in code.
 */
#include "fleet_sim.h"

#include "crc16.h"
#include "device_profile.h"
#include "modbus_channel.h"
#include "sim_log.h"

#include <QMap>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdio>

// Kept on the heap by unique_ptr, because signal handlers and connections hold references into it
// that must survive growth of the member list.
struct FleetSim::Member {
    std::unique_ptr<ControllerBus> bus;
    std::unique_ptr<CommandConsole> console;
    // The line's faults with this controller's delay: connections keep a
    // reference, so a new fault is assigned into it, never replaced.
    std::unique_ptr<FaultInjector> shaper;
    QTcpServer server;
    Fault fault;
    int connections = 0;
};

namespace {

void printLine(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    // Flushed for each line, so a program reading through a pipe sees it at once.
    std::fflush(stdout);
}

// The values of controller k, all its own.
void giveValues(Controller &c, int k) {
    const int points = c.profile().kind == 11 || c.profile().kind == 12 ? 8 : 4;
    // k = 0 gives inputs 0xA5 and coils 0x3C, k = 1 gives 0xB8 and 0x09. The odd factors keep
    // neighbours different even where only the low four bits are used; those patterns repeat after
    // 16 controllers.
    const quint8 inputs = quint8(0xA5 ^ (29 * k)), coils = quint8(0x3C ^ (53 * k));
    for (int i = 0; i < points; ++i) {
        c.setInput(i, (inputs >> i) & 1);
        c.writeCoil(i, (coils >> i) & 1);
    }
    QString error;
    // poke() gets past the read-only rule for versions. For k = 27 the two registers become 0x0127
    // and 0x0310.
    c.poke(reg::SoftwareVersion, {quint16(0x0100 | (k / 10 % 10) << 4 | k % 10)}, &error);
    c.poke(reg::HardwareVersion, {quint16(0x0300 | (k % 9 + 1) << 4)}, &error);
    const struct {
        quint16 block;
        int base, step;
    } analog[] = {{reg::TemperatureBlock, 12000, 7}, {reg::VoltageBlock, 1000, 13}, {reg::CurrentBlock, 4000, 11}};
    // Only channels 0 and 1 are set. For k = 3 the temperatures are 12021 and 12022; steps above 1
    // keep the second channel from matching the next controller's first.
    for (const auto &a : analog)
        for (int ch = 0; ch < 2; ++ch) c.setAnalog(quint16(a.block + ch), quint16(a.base + a.step * k + ch));
}

// One client connection: frames in, answers out as the controller's fault shapes them.
class FleetConnection : public QObject {
public:
    FleetConnection(QTcpSocket *socket, const QString &name, ControllerBus &bus, FaultInjector &shaper,
                    const FleetSim::Fault &fault, QObject *parent)
        : QObject(parent),
          m_socket(socket),
          m_fault(fault),
          m_channel(name, bus, shaper, [this](const QByteArray &b) { write(b); }, 0) {
        // The socket becomes a child and goes with the connection. deleteLater is needed because
        // the disconnected signal comes from that very child, which must not be destroyed while
        // emitting.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] { m_channel.feed(m_socket->readAll()); });
        connect(socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    }

private:
    void write(const QByteArray &answer) {
        // The fault is read anew for each write, so a change reaches open connections. Slow,
        // silent and dies need no case, as the shaper or the muted bus handles them.
        switch (m_fault.kind) {
        case FleetSim::Fault::OtherAddress: {
            // The two CRC bytes are removed and computed again, so the frame's CRC is valid and
            // its address is the only thing wrong.
            QByteArray other = answer.left(answer.size() - 2);
            if (!other.isEmpty()) other[0] = char(m_fault.a);
            m_socket->write(withModbusCrc(other));
            return;
        }
        case FleetSim::Fault::Twice: {
            m_socket->write(answer);
            // The socket may be gone when the repeat is due, so it is tracked by a QPointer.
            QPointer<QTcpSocket> s(m_socket);
            QTimer::singleShot(m_fault.a, this, [s, answer] {
                if (s) s->write(answer);
            });
            return;
        }
        default:
            m_socket->write(answer);
        }
    }

    QTcpSocket *m_socket;
    const FleetSim::Fault &m_fault;
    ModbusChannel m_channel;
};

}  // namespace

bool FleetSim::parseFault(const QString &text, Fault *out) {
    const QStringList f = text.trimmed().split(u':');
    // A missing field reads as an empty string, which fails toInt() and so counts as an error.
    const auto num = [&f](int i, int lo, int hi, int *v) {
        bool ok = false;
        *v = f.value(i).toInt(&ok);
        return ok && *v >= lo && *v <= hi;
    };
    // Parsed into a local, so *out stays untouched on failure. "dies:1000:5000" gives a = 1000 and
    // b = 5000, both in milliseconds; the exact field count rejects extra parts.
    Fault r;
    const QString &kind = f.value(0);
    bool ok = true;
    if (kind == QLatin1String("none") && f.size() == 1) r.kind = Fault::None;
    else if (kind == QLatin1String("twice") && f.size() == 2) r.kind = Fault::Twice, ok = num(1, 0, 60000, &r.a);
    else if (kind == QLatin1String("other") && f.size() == 2) r.kind = Fault::OtherAddress, ok = num(1, 1, 253, &r.a);
    else if (kind == QLatin1String("slow") && f.size() == 2) r.kind = Fault::Slow, ok = num(1, 0, 600000, &r.a);
    else if (kind == QLatin1String("silent") && f.size() == 1) r.kind = Fault::Silent;
    else if (kind == QLatin1String("dies") && f.size() == 3)
        r.kind = Fault::Dies, ok = num(1, 0, 86400000, &r.a) && num(2, 0, 86400000, &r.b);
    else ok = false;
    if (ok) *out = r;
    return ok;
}

bool FleetSim::parseFaults(const QString &text, int count, QMap<int, Fault> *out, QString *error) {
    // In "2=slow:500,3=silent" the comma separates members and the colon a fault's numbers. Empty
    // items are skipped, and for a repeated K the last one wins.
    for (const QString &item : text.split(u',', Qt::SkipEmptyParts)) {
        bool good = false;
        const int k = item.section(u'=', 0, 0).trimmed().toInt(&good);
        Fault f;
        if (!good || k < 1 || k > count || !parseFault(item.section(u'=', 1), &f)) {
            *error = QStringLiteral("--fleet-faults: cannot read \"%1\" (K=twice:GAP, other:A, slow:MS, silent, dies:AT:FOR; K from 1 to %2)")
                         .arg(item)
                         .arg(count);
            return false;
        }
        (*out)[k] = f;
    }
    return true;
}

FleetSim::FleetSim(const SimOptions &options, FaultInjector &faults) : m_options(options) {
    Q_UNUSED(faults);
    // Lines are trimmed and blank ones dropped, so command() gets at least one word.
    connect(&m_stdin, &StdinReader::lines, this, [this](const QStringList &lines) {
        for (const QString &l : lines)
            if (!l.trimmed().isEmpty()) command(l.trimmed());
    });
}

FleetSim::~FleetSim() = default;

bool FleetSim::listen(QString *error) {
    QMap<int, Fault> faults;
    // Checked before any port is opened, so a typing error in the faults stops the start early.
    if (!parseFaults(m_options.fleetFaults, m_options.fleet, &faults, error)) return false;
    for (int k = 0; k < m_options.fleet; ++k) {
        auto m = std::make_unique<Member>();
        m->bus = std::make_unique<ControllerBus>();
        m->shaper = std::make_unique<FaultInjector>(m_options.faults, m_options.seed);
        // Port 0 lets the system choose for each member; otherwise the ports run upwards from
        // tcpPort.
        const quint16 port = m_options.tcpPort == 0 ? 0 : quint16(m_options.tcpPort + k);
        if (!m->server.listen(m_options.bindIp, port)) {
            *error = QStringLiteral("cannot listen on TCP %1:%2: %3")
                         .arg(m_options.bindIp.toString())
                         .arg(port)
                         .arg(m->server.errorString());
            return false;
        }
        DeviceProfile profile;
        // Kinds are dealt out in turn: with two in the list, members 1, 3 and 5 get the first.
        profile.kind = m_options.fleetKinds.value(k % m_options.fleetKinds.size(), m_options.kind);
        profile.voltageFitted = m_options.voltage;
        profile.currentFitted = m_options.current;
        Identity id;
        id.name = QStringLiteral("ZEQ-%1-%2").arg(profile.productName()).arg(k + 1);
        id.mac = QStringLiteral("025A4552%1").arg(k + 1, 4, 16, QLatin1Char('0')).toUpper();
        // Wraps within 1 to 253: starting at 250, k = 3 gives 253 and k = 4 gives 1. Repeated
        // addresses do not clash, since each controller has its own bus.
        id.address = (m_options.address + k - 1) % 253 + 1;
        // The server must be listening by now, because the port it really got goes into the
        // controller's registers.
        auto *c = new Controller(profile, id, m->server.serverPort(), m_options.restartQuietMs);
        m->bus->add(c);
        giveValues(*c, k);
        m->console = std::make_unique<CommandConsole>(*m->bus, printLine);
        // Taken before the move below, which empties m but leaves the member itself in place.
        Member &ref = *m;
        connect(&m->server, &QTcpServer::newConnection, this, [this, &ref] { accept(ref); });
        m_members.push_back(std::move(m));
        setFault(ref, faults.value(k + 1));
    }
    return true;
}

void FleetSim::setFault(Member &m, const Fault &fault) {
    m.fault = fault;
    // The delay adds to the line's own: 20 ms with slow:500 makes 520. Assigning a fresh injector
    // also restarts its random sequence and answer count and drops a held answer.
    FaultOptions shape = m_options.faults;
    if (fault.kind == Fault::Slow) shape.delayMs += fault.a;
    *m.shaper = FaultInjector(shape, m_options.seed);
    // Muting silences only the answers; connections are still accepted.
    m.bus->setMuted(fault.kind == Fault::Silent);
    if (fault.kind == Fault::Dies) {
        ControllerBus *bus = m.bus.get();
        const int downFor = fault.b;
        // dies:1000:5000 mutes after one second and unmutes five seconds later. The bus is the
        // timers' context, so they end with it.
        QTimer::singleShot(fault.a, bus, [bus, downFor] {
            bus->setMuted(true);
            QTimer::singleShot(downFor, bus, [bus] { bus->setMuted(false); });
        });
    }
}

void FleetSim::accept(Member &m) {
    // Drains the queue, since several clients may be waiting by the time the slot runs.
    while (QTcpSocket *socket = m.server.nextPendingConnection()) {
        const QString name = QStringLiteral("tcp%1#%2").arg(m.server.serverPort()).arg(++m.connections);
        // New connections get the fault of the moment; a changed fault reaches
        // standing ones too, as they read it from the member.
        new FleetConnection(socket, name, *m.bus, *m.shaper, m.fault, m.bus.get());
    }
}

void FleetSim::command(const QString &line) {
    const QStringList w = line.split(u' ', Qt::SkipEmptyParts);
    bool good = false;
    const int k = w.value(1).toInt(&good);
    // Three words are the minimum: "fleet", the number and something to do.
    if (w.value(0) != QLatin1String("fleet") || !good || k < 1 || k > int(m_members.size()) || w.size() < 3) {
        printLine(QStringLiteral("ERR fleet K die|live|fault F|COMMAND (K from 1 to %1)").arg(m_members.size()));
        return;
    }
    Member &m = *m_members[std::size_t(k - 1)];
    const QString what = w.value(2);
    if (what == QLatin1String("die") || what == QLatin1String("live")) {
        // Only the mute flag changes; the fault set before stays in force.
        m.bus->setMuted(what == QLatin1String("die"));
        printLine(QStringLiteral("fleet %1 %2").arg(k).arg(what));
    } else if (what == QLatin1String("fault")) {
        Fault f;
        if (!parseFault(w.value(3), &f)) {
            printLine(QStringLiteral("ERR fault twice:GAP|other:A|slow:MS|silent|none"));
            return;
        }
        setFault(m, f);
        printLine(QStringLiteral("fleet %1 fault %2").arg(k).arg(w.value(3)));
    } else {
        // The first two words are removed, so "fleet 2 get di" reaches member 2's console as "get
        // di". Runs of spaces shrink to one on the way.
        m.console->execute(w.mid(2).join(u' '));
    }
}

QStringList FleetSim::ports() const {
    QStringList out;
    // Asked of the servers themselves, so the numbers are right even when the system chose the
    // ports.
    for (const auto &m : m_members) out << QString::number(m->server.serverPort());
    return out;
}
