/*
 * Defines the options that commands share for reaching a controller and turns their text into a
 * checked TLineOptions. addLineOptions goes first, then the parser runs, then readLineOptions
 * takes the values out. Both must be given the same withAddress and withNetwork, because a number
 * option that was never added reads as empty text and fails its check. Reading stops at the first
 * wrong value, with the message in error. The target is then only partly filled and must not be
 * used.
 */
#include "cli/line_options.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>

#include "base/resource_strings.h"

#include "base/process_state.h"

QString TLineOptions::where() const {
    // network() decides, so this is meaningful only once readLineOptions has made sure that
    // exactly one of host and port is set.
    return network() ? QStringLiteral("%1:%2").arg(host, QString::number(tcpPort)) : port;
}

void addLineOptions(QCommandLineParser &p, bool withAddress, bool withNetwork) {
    const auto opt = [&p](const QString &name, const QString &text, const QString &value = {}, const QString &def = {}) {
        p.addOption(QCommandLineOption(name, text, value, def));
    };
    opt(QStringLiteral("port"), QStringLiteral("Serial port (ttyUSB0, /dev/ttyUSB0, a pseudo-terminal path)."), QStringLiteral("P"));
    opt(QStringLiteral("baud"), QStringLiteral("Baud rate (default 9600)."), QStringLiteral("B"), QStringLiteral("9600"));
    opt(QStringLiteral("parity"), QStringLiteral("NONE, ODD, EVEN, MARK or SPACE (default NONE)."), QStringLiteral("NAME"), QStringLiteral("NONE"));
    opt(QStringLiteral("byte-size"), QStringLiteral("Data bits: 5, 6, 7 or 8 (default 8)."), QStringLiteral("N"), QStringLiteral("8"));
    opt(QStringLiteral("stop-bits"), QStringLiteral("Stop bits: 1 or 2 (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    // Left out for commands that work on a serial port only, so that the parser itself rejects
    // --host there.
    if (withNetwork) {
        opt(QStringLiteral("host"), QStringLiteral("Controller on the network (dotted IPv4) instead of a serial port."), QStringLiteral("H"));
        opt(QStringLiteral("tcp-port"), QStringLiteral("The controller's TCP server port (default 28899)."), QStringLiteral("N"), QStringLiteral("28899"));
        opt(QStringLiteral("framing"), QStringLiteral("With --host: rtu (the controller's own server, the default) or mbap (a Modbus TCP gateway)."), QStringLiteral("F"), QStringLiteral("rtu"));
    }
    if (withAddress)
        opt(QStringLiteral("address"), QStringLiteral("Modbus address of the controller, 1-253 (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    // No default value, so that "not given" can be told apart from a kind; commands that need one
    // check for 0.
    opt(QStringLiteral("kind"), QStringLiteral("Product kind: 11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC."), QStringLiteral("K"));
    opt(QStringLiteral("current"), QStringLiteral("TR4: current inputs fitted instead of voltage inputs."));
    opt(QStringLiteral("timeout"), QStringLiteral("Milliseconds the first answer is waited for (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000"));
    p.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                   QStringLiteral("Every frame sent and received on stderr.")));
}

QString serialPortPath(const QString &given) {
    // A bare name is the system's ("ttyUSB0" below /dev); a relative path that
    // names a file here (a link to a pseudo-terminal) is that file.
    if (given.isEmpty() || given.startsWith(QLatin1Char('/'))) return given;
    // "ttyUSB0" with no such file here is returned unchanged, and "./jig" becomes absolute whether
    // or not it exists. A bare "jig" becomes absolute only if it exists here and /dev/jig does
    // not, so a device wins over a local file of the same name.
    const QFileInfo here(given);
    if (given.contains(QLatin1Char('/')) || (here.exists() && !QFileInfo::exists(QStringLiteral("/dev/") + given)))
        return here.absoluteFilePath();
    return given;
}

bool readNumber(const QCommandLineParser &p, const QString &name, long long min, long long max, long long *out,
                QString *error) {
    bool ok = false;
    // An option that was not given yields its default, which passes the same check. Blanks around
    // the number are dropped; empty text, "1.5", "0x10" and numbers too large for the type all
    // clear ok. On failure *out keeps its old value.
    const long long v = p.value(name).trimmed().toLongLong(&ok);
    if (!ok || v < min || v > max) {
        *error = QStringLiteral("--%1 takes a whole number from %2 to %3").arg(name).arg(min).arg(max);
        return false;
    }
    *out = v;
    return true;
}

int readKind(const QCommandLineParser &p, QString *error) {
    if (!p.isSet(QStringLiteral("kind"))) return 0;
    long long k = 0;
    // The kinds are checked as one unbroken range, so a kind added outside these two ends would be
    // refused here.
    if (!readNumber(p, QStringLiteral("kind"), TProcessState::KindTR8LW, TProcessState::KindTR4LC, &k, error)) {
        *error += QStringLiteral(" (11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC)");
        return -1;
    }
    return int(k);
}

bool readLineOptions(const QCommandLineParser &p, TLineOptions &o, QString *error, bool withAddress, bool withNetwork) {
    long long n = 0;
    o.port = serialPortPath(p.value(QStringLiteral("port")));
    // Without network support the host stays empty, so network() is false and the port becomes
    // compulsory just below.
    o.host = withNetwork ? p.value(QStringLiteral("host")) : QString();
    if (!withNetwork && o.port.isEmpty()) {
        *error = QStringLiteral("--port is needed");
        return false;
    }
    // Equal means both empty or both given; either is an error.
    if (o.port.isEmpty() == o.host.isEmpty()) {
        *error = QStringLiteral("give exactly one of --port and --host");
        return false;
    }
    if (!o.host.isEmpty()) {
        // The link connects to an address, not a name: say so before trying.
        const QHostAddress ip(o.host);
        static const QRegularExpression dotted(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
        if (ip.protocol() != QAbstractSocket::IPv4Protocol || !dotted.match(o.host).hasMatch()) {
            *error = resStr(QStringLiteral("resCliNetNeedsIpv4")).arg(o.host);
            return false;
        }
    }
    if (!readNumber(p, QStringLiteral("baud"), 300, 4000000, &n, error)) return false;
    o.baud = quint32(n);
    const auto parity = parityFromName(p.value(QStringLiteral("parity")));
    // The lists name sizes and stop bits "_8", "_1"; the terminal takes the plain figure.
    const auto bytes = byteSizeFromName(QLatin1Char('_') + p.value(QStringLiteral("byte-size")));
    const auto stops = stopBitsFromName(QLatin1Char('_') + p.value(QStringLiteral("stop-bits")));
    // "1_5" typed for --stop-bits would become the valid name "_1_5", so that value is ruled out
    // by itself. The test for an empty stops comes first, as it must before *stops is read.
    if (!parity || !bytes || !stops || *stops == TStopBits::_1_5) {
        *error = QStringLiteral("--parity takes NONE|ODD|EVEN|MARK|SPACE, --byte-size 5..8, --stop-bits 1|2");
        return false;
    }
    o.parity = *parity;
    o.byteSize = *bytes;
    o.stopBits = *stops;
    if (withNetwork) {
        // Checked for a serial port too, where the default passes; a wrong --tcp-port is refused
        // even when it would not be used.
        if (!readNumber(p, QStringLiteral("tcp-port"), 1, 65535, &n, error)) return false;
        o.tcpPort = quint16(n);
        const std::optional<TTcpFraming> framing = tcpFramingFromName(p.value(QStringLiteral("framing")));
        if (!framing) {
            *error = QStringLiteral("--framing takes rtu or mbap");
            return false;
        }
        // --framing has a default, so its value cannot show whether the user gave it; isSet() can.
        if (p.isSet(QStringLiteral("framing")) && o.host.isEmpty()) {
            *error = QStringLiteral("--framing goes with --host");
            return false;
        }
        o.framing = *framing;
    }
    if (withAddress) {
        if (!readNumber(p, QStringLiteral("address"), 1, 253, &n, error)) return false;
        o.address = int(n);
    }
    o.kind = readKind(p, error);
    // -1 is an error already described by readKind, while 0 is a valid "not given".
    if (o.kind < 0) return false;
    if (p.isSet(QStringLiteral("current"))) {
        // Both inputs are switched together, and voltage is cleared as current is set, so that the
        // two never hold at once. Without --current the defaults of TAnalogOptions stay.
        o.analog.IsEletric1 = o.analog.IsEletric2 = true;
        o.analog.IsVoltage1 = o.analog.IsVoltage2 = false;
    }
    if (!readNumber(p, QStringLiteral("timeout"), 50, 600000, &n, error)) return false;
    o.timeoutMs = int(n);
    o.verbose = p.isSet(QStringLiteral("v"));
    return true;
}
