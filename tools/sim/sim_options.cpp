/*
 * Turns the command line into a SimOptions value or a reason why there is none. The options are
 * declared first, with their help texts and defaults; then the arguments are parsed, and each
 * value is converted and checked through a small helper that keeps the first error. Conversion
 * runs on after an error, and the collected result is thrown away at the end if anything failed.
 * Checks that involve several options depend on the order in which the fields are filled.
 */
#include "sim_options.h"

#include "device_profile.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace {

// Converts option values and gathers errors. The methods return a value even when the check fails,
// so the caller can go on without testing each one; what they returned counts only while ok is
// still true.
struct Parsed {
    QString *error;
    bool ok = true;

    // Both bounds are allowed values. Text that is empty or has anything but a number in it fails
    // as well, so an option without a default may be read here only after isSet(). Callers narrow
    // the result to int or a smaller type, so the bounds they pass must fit that type.
    long long number(const QCommandLineParser &p, const QString &name, long long min, long long max) {
        bool good = false;
        const long long v = p.value(name).toLongLong(&good);
        if (!good || v < min || v > max) fail(QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(min).arg(max));
        return v;
    }
    // A probability: 0..1, or a percentage up to 100.
    double rate(const QCommandLineParser &p, const QString &name) {
        bool good = false;
        double v = p.value(name).toDouble(&good);
        // Only values above 1 are read as percentages: 25 becomes 0.25, while 1 stays 1 and means
        // certainty, not one percent. One percent has to be given as 0.01. A value such as 150 is
        // not divided and fails the range check below.
        if (good && v > 1 && v <= 100) v /= 100;
        if (!good || v < 0 || v > 1) fail(QStringLiteral("--%1 takes a probability from 0 to 1 (or a percentage)").arg(name));
        return v;
    }
    QHostAddress ipv4(const QCommandLineParser &p, const QString &name) {
        // Text that is no address leaves the protocol unset, so the one test rejects both garbage
        // and IPv6; host names are not looked up.
        const QHostAddress a(p.value(name));
        if (a.protocol() != QAbstractSocket::IPv4Protocol) fail(QStringLiteral("--%1 takes an IPv4 address").arg(name));
        return a;
    }
    void fail(const QString &text) {
        // Only the first failure writes the text, so the user sees the earliest problem and not a
        // later one that may follow from it.
        if (ok) *error = text;
        ok = false;
    }
};

}  // namespace

// There are three outcomes: a value, no value with *help filled, or no value with *error filled.
// Both pointers are written without a null check, so the caller must supply them, and can tell a
// help request from a mistake by which string was set.
std::optional<SimOptions> parseOptions(const QStringList &arguments, QString *error, QString *help) {
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral(
        "Simulates ZeqIO controllers on a pseudo-terminal (Modbus RTU), on TCP (RTU frames) and on UDP (search).\n"
        "Prints \"READY serial=PATH tcp=PORT udp=PORT\" once everything listens; reads commands from stdin\n"
        "(type \"help\")."));
    p.addHelpOption();
    // An empty value name makes the option a plain flag; with one, the option requires an
    // argument. An option whose value is read below without asking isSet() needs a default here,
    // or its empty text would fail the number check whenever the user leaves it out.
    const auto opt = [&p](const QString &name, const QString &text, const QString &value = {},
                          const QString &def = {}) {
        QCommandLineOption o(name, text, value, def);
        p.addOption(o);
    };
    // Defaults are text and pass through the same conversion and range checks as typed values, so
    // a changed default must stay within the bounds used below.
    opt(QStringLiteral("kind"), QStringLiteral("Product kind: 11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC."), QStringLiteral("K"), QStringLiteral("13"));
    opt(QStringLiteral("voltage"), QStringLiteral("Voltage inputs fitted (TR4; the default)."));
    opt(QStringLiteral("current"), QStringLiteral("Current inputs fitted (TR4; with --voltage both are)."));
    opt(QStringLiteral("address"), QStringLiteral("Modbus address of the first controller (1-253)."), QStringLiteral("A"), QStringLiteral("1"));
    opt(QStringLiteral("link"), QStringLiteral("Keep a symbolic link to the pseudo-terminal at PATH."), QStringLiteral("PATH"));
    // No default is declared: when the option is absent, the field keeps the value SimOptions
    // starts with. The same holds for the other options that are read only after isSet().
    opt(QStringLiteral("baud"), QStringLiteral("Pace serial output at B baud (10 bit times a byte)."), QStringLiteral("B"));
    opt(QStringLiteral("no-serial"), QStringLiteral("No pseudo-terminal."));
    opt(QStringLiteral("tcp-port"), QStringLiteral("TCP port for RTU frames (0: a free one)."), QStringLiteral("P"), QStringLiteral("28899"));
    opt(QStringLiteral("no-tcp"), QStringLiteral("No TCP server."));
    opt(QStringLiteral("mbap"), QStringLiteral("Also serve the controllers as a Modbus TCP gateway (MBAP header, unit id = address) on PORT (0: a free one)."), QStringLiteral("PORT"));
    opt(QStringLiteral("udp-port"), QStringLiteral("UDP search port (0: a free one)."), QStringLiteral("P"), QStringLiteral("48899"));
    opt(QStringLiteral("no-udp"), QStringLiteral("No UDP search."));
    opt(QStringLiteral("bind-ip"), QStringLiteral("Address for TCP and UDP."), QStringLiteral("A"), QStringLiteral("0.0.0.0"));
    opt(QStringLiteral("search-word"), QStringLiteral("Search word answered."), QStringLiteral("W"), QStringLiteral("NET-IO"));
    opt(QStringLiteral("report-ip"), QStringLiteral("IP reported in search answers (default: the address the search came to)."), QStringLiteral("A"));
    opt(QStringLiteral("identities"), QStringLiteral("Number of controllers simulated (1-253)."), QStringLiteral("N"), QStringLiteral("1"));
    opt(QStringLiteral("mac"), QStringLiteral("MAC of the first controller (12 hex digits, separators allowed)."), QStringLiteral("MAC"));
    opt(QStringLiteral("name"), QStringLiteral("Name of the first controller (the others add -2, -3, ...)."), QStringLiteral("NAME"));
    opt(QStringLiteral("no-answer-rate"), QStringLiteral("Probability (0-1, or a percentage) of withholding an answer."), QStringLiteral("P"), QStringLiteral("0"));
    opt(QStringLiteral("bad-crc-rate"), QStringLiteral("Probability (0-1, or a percentage) of corrupting an answer's CRC."), QStringLiteral("P"), QStringLiteral("0"));
    opt(QStringLiteral("delay-ms"), QStringLiteral("Delay before each answer."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("split"), QStringLiteral("Send each answer in two writes with a pause between."));
    // Has no default because half the answer depends on its length, which is not known here.
    opt(QStringLiteral("split-at"), QStringLiteral("Bytes in the first write of a split answer (default: half)."), QStringLiteral("N"));
    opt(QStringLiteral("split-pause-ms"), QStringLiteral("Pause between the writes of a split answer."), QStringLiteral("N"), QStringLiteral("100"));
    opt(QStringLiteral("seed"), QStringLiteral("Seed of the fault probabilities."), QStringLiteral("N"));
    opt(QStringLiteral("drop-after"), QStringLiteral("Close a TCP connection after N answers."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("nak-every"), QStringLiteral("During XModem refuse every N-th block once."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("bootloader"), QStringLiteral("The bootloader answers \"H\" at any time."));
    opt(QStringLiteral("boot-window-ms"), QStringLiteral("How long the bootloader answers \"H\" after start and restart."), QStringLiteral("N"), QStringLiteral("4000"));
    opt(QStringLiteral("restart-ms"), QStringLiteral("How long a restart keeps the controller quiet."), QStringLiteral("N"), QStringLiteral("1000"));
    opt(QStringLiteral("xmodem-now"), QStringLiteral("Start an XModem receive at once (\"C\"), without the menu."));
    opt(QStringLiteral("firmware-out"), QStringLiteral("Write a received firmware image to FILE."), QStringLiteral("FILE"));
    // Bootloaders and lines as they are met in the field.
    opt(QStringLiteral("boot-text-piece"), QStringLiteral("The bootloader's menu and confirmation go out in N-byte pieces."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("boot-text-pause-ms"), QStringLiteral("Pause between those pieces."), QStringLiteral("N"), QStringLiteral("50"));
    // Takes either a number or the word "eot", so its value is told apart by hand below and not
    // simply passed to number().
    opt(QStringLiteral("cancel-at"), QStringLiteral("During XModem cancel (CAN CAN) at block K, or at the end of transmission (\"eot\")."), QStringLiteral("K"));
    opt(QStringLiteral("drop-ack-every"), QStringLiteral("During XModem lose the acknowledgement of every N-th block once."), QStringLiteral("N"), QStringLiteral("0"));
    opt(QStringLiteral("state"), QStringLiteral("Keep parameters, outputs and clock in FILE across runs."), QStringLiteral("FILE"));
    opt(QStringLiteral("script"), QStringLiteral("Run the commands in FILE (as typed on stdin; \"wait MS\" pauses)."), QStringLiteral("FILE"));
    // fleet of controllers
    opt(QStringLiteral("fleet"), QStringLiteral("Simulate N controllers (1-1000), each on a TCP port of its own: --tcp-port, +1, ... (0: free ones); no serial line, no search."), QStringLiteral("N"));
    opt(QStringLiteral("fleet-kinds"), QStringLiteral("Kinds of the fleet's controllers, taken in turn (e.g. 11,13)."), QStringLiteral("K,..."));
    // Blocks refused or left unanswered, by start register.
    opt(QStringLiteral("refuse-at"), QStringLiteral("Refuse requests starting at these registers with exception 02 (e.g. 0,180,4232)."), QStringLiteral("A,..."));
    opt(QStringLiteral("silent-at"), QStringLiteral("Never answer requests starting at these registers."), QStringLiteral("A,..."));
    opt(QStringLiteral("fleet-faults"), QStringLiteral("Faults of single controllers of the fleet, counted from 1: K=twice:GAP_MS, other:ADDRESS, slow:MS, silent, dies:AT_MS:FOR_MS (e.g. 3=twice:20,5=other:7)."), QStringLiteral("K=F,..."));
    // contents that tell rows apart, and lines that repeat or delay answers
    opt(QStringLiteral("distinct"), QStringLiteral("Every parameter register, the versions and the name hold a value of their own (two printable characters made from the address); the address, the command register and the TCP port keep theirs."));
    opt(QStringLiteral("twice-ms"), QStringLiteral("Send every answer again N ms after it (a repeater that sends its buffer twice)."), QStringLiteral("N"));
    opt(QStringLiteral("late-answer"), QStringLiteral("Hold the N-th answer (1 the first) back and send it right before the next one."), QStringLiteral("N"), QStringLiteral("0"));
    p.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                   QStringLiteral("Every request and answer in hex on stderr.")));

    // parse() only reports problems, where process() would print a message and exit by itself;
    // this leaves the output and the exit code to the caller.
    if (!p.parse(arguments)) {
        *error = p.errorText();
        return std::nullopt;
    }
    // Looked at before any value is checked, so --help works even next to an out-of-range value.
    // An unknown option still fails in the parse above.
    if (p.isSet(QStringLiteral("help"))) {
        *help = p.helpText();
        return std::nullopt;
    }
    // No option here is positional, so a stray word is most likely a mistyped option and is
    // refused, not ignored.
    if (!p.positionalArguments().isEmpty()) {
        *error = QStringLiteral("unexpected argument: %1").arg(p.positionalArguments().first());
        return std::nullopt;
    }

    // Shares the caller's error string; from here on, failures are collected and tested once at
    // the end.
    Parsed in{error};
    SimOptions o;
    o.kind = int(in.number(p, QStringLiteral("kind"), 11, 14));
    o.current = p.isSet(QStringLiteral("current"));
    // Voltage is the fallback: neither flag gives voltage only, --current alone gives current
    // only, and both flags give both.
    o.voltage = p.isSet(QStringLiteral("voltage")) || !o.current;
    o.address = int(in.number(p, QStringLiteral("address"), 1, 253));
    // isSet() is true only for an option the user typed, not for one with a default, so this tells
    // an explicit --address 1 from the default 1.
    o.addressGiven = p.isSet(QStringLiteral("address"));
    o.serial = !p.isSet(QStringLiteral("no-serial"));
    o.link = p.value(QStringLiteral("link"));
    // When an option is repeated, value() returns the last one given, here and for the others.
    if (p.isSet(QStringLiteral("baud"))) o.baud = int(in.number(p, QStringLiteral("baud"), 50, 4000000));
    o.tcp = !p.isSet(QStringLiteral("no-tcp"));
    if (p.isSet(QStringLiteral("mbap"))) o.mbapPort = int(in.number(p, QStringLiteral("mbap"), 0, 65535));
    o.tcpPort = quint16(in.number(p, QStringLiteral("tcp-port"), 0, 65535));
    o.udp = !p.isSet(QStringLiteral("no-udp"));
    o.udpPort = quint16(in.number(p, QStringLiteral("udp-port"), 0, 65535));
    o.bindIp = in.ipv4(p, QStringLiteral("bind-ip"));
    o.searchWord = p.value(QStringLiteral("search-word"));
    // Needs a check of its own: the default covers a missing option, but not one typed with an
    // empty value.
    if (o.searchWord.isEmpty()) in.fail(QStringLiteral("--search-word must not be empty"));
    if (p.isSet(QStringLiteral("report-ip"))) o.reportIp = in.ipv4(p, QStringLiteral("report-ip"));
    o.identities = int(in.number(p, QStringLiteral("identities"), 1, 253));
    if (p.isSet(QStringLiteral("mac"))) {
        // Separators are stripped and letters raised before the check, so 02:5a:45:51:00:01 is
        // stored as 025A45510001. Only colons, hyphens and dots are removed; a space makes the
        // value fail.
        QString mac = p.value(QStringLiteral("mac")).remove(QRegularExpression(QStringLiteral("[:\\-.]"))).toUpper();
        if (!QRegularExpression(QStringLiteral("^[0-9A-F]{12}$")).match(mac).hasMatch())
            in.fail(QStringLiteral("--mac takes six bytes in hex, e.g. 02:5A:45:51:00:01"));
        o.mac = mac;
    }
    o.name = p.value(QStringLiteral("name"));
    // The limit counts UTF-8 bytes, not characters, at two bytes a register; a letter such as ä
    // uses two of the 32.
    if (o.name.toUtf8().size() > 32) in.fail(QStringLiteral("--name holds at most 32 bytes (16 registers)"));

    o.faults.noAnswerRate = in.rate(p, QStringLiteral("no-answer-rate"));
    o.faults.badCrcRate = in.rate(p, QStringLiteral("bad-crc-rate"));
    o.faults.delayMs = int(in.number(p, QStringLiteral("delay-ms"), 0, 600000));
    o.faults.split = p.isSet(QStringLiteral("split"));
    // Starts at 1 so that the first write of a split answer is not empty.
    if (p.isSet(QStringLiteral("split-at"))) o.faults.splitAt = int(in.number(p, QStringLiteral("split-at"), 1, 255));
    o.faults.splitPauseMs = int(in.number(p, QStringLiteral("split-pause-ms"), 0, 600000));
    // The upper bound is the largest quint32, which is why number() works in long long.
    if (p.isSet(QStringLiteral("seed"))) o.seed = quint32(in.number(p, QStringLiteral("seed"), 0, 0xFFFFFFFFLL));
    o.dropAfter = int(in.number(p, QStringLiteral("drop-after"), 0, 1000000000));
    // The two lists share one message. The || stops at the first bad list, which is harmless
    // because the result is discarded then.
    if (!BlockFaults::parseList(p.value(QStringLiteral("refuse-at")), &o.blockFaults.refused) ||
        !BlockFaults::parseList(p.value(QStringLiteral("silent-at")), &o.blockFaults.silent))
        in.fail(QStringLiteral("--refuse-at and --silent-at take register numbers separated by commas"));

    o.boot.nakEvery = int(in.number(p, QStringLiteral("nak-every"), 0, 1000000000));
    o.boot.alwaysOpen = p.isSet(QStringLiteral("bootloader"));
    o.boot.windowMs = int(in.number(p, QStringLiteral("boot-window-ms"), 0, 3600000));
    o.restartQuietMs = int(in.number(p, QStringLiteral("restart-ms"), 0, 600000));
    o.xmodemNow = p.isSet(QStringLiteral("xmodem-now"));
    o.firmwareOut = p.value(QStringLiteral("firmware-out"));
    // Relies on o.serial, so it must come after --no-serial has been read.
    if (o.xmodemNow && !o.serial) in.fail(QStringLiteral("--xmodem-now needs the serial line"));

    if (p.isSet(QStringLiteral("fleet"))) {
        o.fleet = int(in.number(p, QStringLiteral("fleet"), 1, 1000));
        // A fleet has neither serial line nor search, so these override what was set above,
        // whatever the user typed. TCP is left as chosen.
        o.serial = false;
        o.udp = false;
        // Without --fleet-kinds the whole fleet has the kind given by --kind.
        o.fleetKinds = {o.kind};
        if (p.isSet(QStringLiteral("fleet-kinds"))) {
            o.fleetKinds.clear();
            // Spaces around an entry are allowed, so "11, 13" works, but an empty entry, as in
            // "11,,13", is no number and fails. Order and repeats are kept, so "11,11,13" gives
            // two of the first kind for each one of the last.
            for (const QString &k : p.value(QStringLiteral("fleet-kinds")).split(u',')) {
                bool good = false;
                const int kind = k.trimmed().toInt(&good);
                if (!good || !DeviceProfile::validKind(kind)) in.fail(QStringLiteral("--fleet-kinds takes kinds 11 to 14, separated by commas"));
                else o.fleetKinds << kind;
            }
        }
        // Stored as text without a check here, and only when --fleet is given; alone,
        // --fleet-faults has no effect.
        o.fleetFaults = p.value(QStringLiteral("fleet-faults"));
    }
    o.boot.textPiece = int(in.number(p, QStringLiteral("boot-text-piece"), 0, 4096));
    o.boot.textPauseMs = int(in.number(p, QStringLiteral("boot-text-pause-ms"), 0, 600000));
    if (p.isSet(QStringLiteral("cancel-at"))) {
        // The match is exact: "EOT" falls through to the number check and is refused with a
        // message that speaks of a whole number. Blocks are counted from 1, so 0 is refused too.
        if (p.value(QStringLiteral("cancel-at")) == QLatin1String("eot")) o.boot.cancelAtEot = true;
        else o.boot.cancelAtBlock = int(in.number(p, QStringLiteral("cancel-at"), 1, 1000000000));
    }
    o.boot.dropAckEvery = int(in.number(p, QStringLiteral("drop-ack-every"), 0, 1000000000));

    o.distinct = p.isSet(QStringLiteral("distinct"));
    // An explicit 0 is accepted and differs from leaving the option out, when the field is not
    // touched.
    if (p.isSet(QStringLiteral("twice-ms"))) o.faults.twiceMs = int(in.number(p, QStringLiteral("twice-ms"), 0, 600000));
    o.faults.lateAnswer = int(in.number(p, QStringLiteral("late-answer"), 0, 1000000000));

    o.statePath = p.value(QStringLiteral("state"));
    o.scriptPath = p.value(QStringLiteral("script"));
    // Asking by the short name also finds --verbose, since both names belong to one option.
    o.verbose = p.isSet(QStringLiteral("v"));
    // The only place where a collected error takes effect. A new check has to stand above this
    // line, or its failure would be lost and the options returned as valid.
    if (!in.ok) return std::nullopt;
    return o;
}
