// zeqio-sim: simulated ZeqIO controllers for the tool, its tests and new users.
#include "bootloader.h"
#include "command_console.h"
#include "controller_bus.h"
#include "distinct_registers.h"
#include "fault_injector.h"
#include "fleet_sim.h"
#include "pty_line.h"
#include "serial_endpoint.h"
#include "signal_watch.h"
#include "sim_log.h"
#include "sim_options.h"
#include "state_store.h"
#include "stdin_reader.h"
#include "mbap_endpoint.h"
#include "tcp_endpoint.h"
#include "udp_search.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <memory>

namespace {

// "ZEQ-TR4-LW", then "ZEQ-TR4-LW-2", "ZEQ-TR4-LW-3", ...
QString nameOf(const QString &first, const DeviceProfile &profile, int index) {
    const QString base = first.isEmpty() ? QStringLiteral("ZEQ-") + profile.productName() : first;
    return index == 0 ? base : base + QStringLiteral("-%1").arg(index + 1);
}

// A locally administered address: 02 5A 45 51 (kind) (index + 1), or --mac counted up.
QString macOf(const QString &first, int kind, int index) {
    // Without --mac, kind 2 and index 0 give 025A45510201, and index 1 gives 025A45510202. The
    // index is added to the whole number, so index 255 would carry into the kind byte.
    const quint64 base = first.isEmpty() ? (0x025A45510000ULL | quint64(kind) << 8 | 1) : first.toULongLong(nullptr, 16);
    // The mask keeps 48 bits, so counting past FFFFFFFFFFFF goes on at 000000000000, and the
    // padding keeps all twelve digits.
    return QStringLiteral("%1").arg((base + quint64(index)) & 0xFFFFFFFFFFFFULL, 12, 16, QLatin1Char('0')).toUpper();
}

// Flushes after the line because stdout into a pipe is buffered in blocks, and a program waiting
// for READY would otherwise not see it.
void printLine(const QString &line) {
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Returns the exit code, so main can report and leave in one statement.
int fail(const QString &text, int code = 1) {
    simlog::note(text);
    return code;
}

}  // namespace

// Opens what the options ask for, prints READY, then runs the event loop. The order matters: the
// TCP port is needed to build the controllers, the state store works on a filled bus, and READY
// comes after every step that can still fail.
int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeqio-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEQIO_VERSION));

    QString error, help;
    const auto parsed = parseOptions(QCoreApplication::arguments(), &error, &help);
    // A request for help also ends up here, told apart by its text: it exits with 0, wrong options
    // with 2 and later start failures with 1.
    if (!parsed) {
        if (!help.isEmpty()) {
            std::fputs(help.toLocal8Bit().constData(), stdout);
            return 0;
        }
        return fail(error + QStringLiteral(" (see --help)"), 2);
    }
    const SimOptions &o = *parsed;
    simlog::setVerbose(o.verbose);

    SignalWatch signals;
    // Quitting the loop instead of the process lets the code after exec() save the state and
    // remove the link.
    QObject::connect(&signals, &SignalWatch::terminate, &app, &QCoreApplication::quit);

    FaultInjector faults(o.faults, o.seed);
    // Declared before the endpoints, which hold references to it, so it is destroyed after them.
    ControllerBus bus;
    bus.setBlockFaults(o.blockFaults);

    // --fleet: each controller on a TCP port of its own; nothing else runs.
    std::unique_ptr<FleetSim> fleet;
    if (o.fleet > 0) {
        fleet = std::make_unique<FleetSim>(o, faults);
        if (!fleet->listen(&error)) return fail(error);
        printLine(QStringLiteral("READY fleet=") + fleet->ports().join(QLatin1Char(',')));
        return QCoreApplication::exec();
    }

    // Listens before the controllers exist because each is given the port in use. Nothing is
    // served yet, since the event loop has not started.
    std::unique_ptr<TcpEndpoint> tcp;
    if (o.tcp) {
        tcp = std::make_unique<TcpEndpoint>(bus, faults, o.dropAfter);
        if (!tcp->listen(o.bindIp, o.tcpPort, &error)) return fail(error);
    }

    DeviceProfile profile;
    profile.kind = o.kind;
    profile.voltageFitted = o.voltage;
    profile.currentFitted = o.current;
    for (int k = 0; k < o.identities; ++k) {
        Identity id;
        id.name = nameOf(o.name, profile, k);
        id.mac = macOf(o.mac, o.kind, k);
        // Addresses stay within 1 to 253 and wrap: starting at 253, k = 0 gives 252 % 253 + 1 =
        // 253 and k = 1 gives 253 % 253 + 1 = 1.
        id.address = (o.address + k - 1) % 253 + 1;
        auto *controller = new Controller(profile, id, tcp ? tcp->port() : o.tcpPort, o.restartQuietMs);
        if (o.distinct) fillDistinct(*controller);
        bus.add(controller);
    }

    std::unique_ptr<MbapEndpoint> mbap;
    // A negative port means no gateway, so the sign has to be tested before the cast to quint16.
    if (o.mbapPort >= 0) {
        mbap = std::make_unique<MbapEndpoint>(bus);
        if (!mbap->listen(o.bindIp, quint16(o.mbapPort), &error)) return fail(error);
    }

    std::unique_ptr<StateStore> state;
    if (!o.statePath.isEmpty()) {
        state = std::make_unique<StateStore>(o.statePath, bus);
        if (!state->load(o.addressGiven, &error)) return fail(error);
    }

    std::unique_ptr<UdpSearch> udp;
    if (o.udp) {
        udp = std::make_unique<UdpSearch>(bus, o.searchWord, o.reportIp);
        if (!udp->bind(o.bindIp, o.udpPort, &error)) return fail(error);
    }

    std::unique_ptr<PtyLine> line;
    std::unique_ptr<Bootloader> bootloader;
    std::unique_ptr<SerialEndpoint> serial;
    if (o.serial) {
        line = std::make_unique<PtyLine>();
        if (!line->open(o.link, &error)) return fail(error);
        bootloader = std::make_unique<Bootloader>(o.boot);
        serial = std::make_unique<SerialEndpoint>(*line, bus, faults, *bootloader, o.baud);
        // The captured references stay valid because both objects live until main returns. The
        // controllers restart even if no file was asked for or writing it failed.
        QObject::connect(bootloader.get(), &Bootloader::imageReceived, &bus, [&o, &bus](const QByteArray &image) {
            if (!o.firmwareOut.isEmpty()) {
                QSaveFile out(o.firmwareOut);
                // QSaveFile puts the bytes in a temporary file and replaces the target at
                // commit(), so a failed or short write leaves an earlier image as it was.
                if (out.open(QIODevice::WriteOnly) && out.write(image) == image.size() && out.commit())
                    simlog::note(QStringLiteral("firmware image written to %1").arg(o.firmwareOut));
                else
                    simlog::note(QStringLiteral("cannot write the firmware image to %1: %2").arg(o.firmwareOut, out.errorString()));
            }
            // The new firmware starts.
            for (Controller *c : bus.controllers()) c->restart();
        });
        bootloader->openWindow();
        if (o.xmodemNow) bootloader->startTransfer();
    }

    CommandConsole console(bus, printLine);
    CommandRunner typed(console);
    StdinReader stdinReader;
    QObject::connect(&stdinReader, &StdinReader::lines, &typed, &CommandRunner::append);
    QStringList scriptLines;
    if (!o.scriptPath.isEmpty()) {
        // Read in full before READY, so an unreadable script ends the start with an error instead
        // of surfacing later.
        QFile script(o.scriptPath);
        if (!script.open(QIODevice::ReadOnly | QIODevice::Text))
            return fail(QStringLiteral("cannot read the script %1: %2").arg(o.scriptPath, script.errorString()));
        scriptLines = QString::fromUtf8(script.readAll()).split(QLatin1Char('\n'));
    }

    // Lists the endpoints that were opened, for example "READY tcp=5000 udp=5001", with the ports
    // they report themselves.
    QStringList ready{QStringLiteral("READY")};
    if (line) ready << QStringLiteral("serial=") + line->path();
    if (tcp) ready << QStringLiteral("tcp=%1").arg(tcp->port());
    if (udp) ready << QStringLiteral("udp=%1").arg(udp->port());
    if (mbap) ready << QStringLiteral("mbap=%1").arg(mbap->port());
    printLine(ready.join(QLatin1Char(' ')));

    CommandRunner scripted(console);
    // Appended after READY is printed, so output caused by the script cannot come ahead of that
    // line.
    scripted.append(scriptLines);

    const int rc = QCoreApplication::exec();
    // Saved after the loop has ended, when no further request can change the controllers.
    if (state) state->save();
    if (line) line->removeLink();
    return rc;
}
