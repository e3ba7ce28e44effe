/*
 * Lists the serial ports Qt finds, one line each, as CSV or as text, and asks serialPortHolder who
 * has each of them open. No port is opened for this. Both forms are built from the same values;
 * CSV keeps a column for what is unknown, while text leaves it out.
 */
#include <QCommandLineParser>
#include <QSerialPortInfo>

#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "cli/read_report.h"
#include "link/port_holder.h"

int runPorts(const QStringList &args) {
    QCommandLineParser p;
    p.addOption(QCommandLineOption(QStringLiteral("csv"), QStringLiteral("CSV: port,description,manufacturer,vid,pid,serial,held-by.")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("ports"),
                      QStringLiteral("The serial ports present, with what the system knows of each\n"
                                     "(USB vendor and product, serial number) and who holds it."),
                      args, &exit))
        return exit;
    if (!noPositionals(p, QStringLiteral("ports"), &exit)) return exit;
    const bool csv = p.isSet(QStringLiteral("csv"));
    // Written before the loop, so a machine without ports still yields a valid CSV with just its
    // header.
    if (csv) cliOut() << "port,description,manufacturer,vid,pid,serial,held-by\n";
    // Four hex digits with leading zeros, 0x403 becoming "0403". A port without the identifier
    // gives an empty string, not "0000", which would look like a real value.
    const auto hex = [](bool has, quint16 v) { return has ? QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')) : QString(); };
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const auto holder = serialPortHolder(info.systemLocation());
        const QString held = holder ? QStringLiteral("%1 (PID %2)").arg(holder->program, QString::number(holder->pid)) : QString();
        const QString vid = hex(info.hasVendorIdentifier(), info.vendorIdentifier());
        const QString pid = hex(info.hasProductIdentifier(), info.productIdentifier());
        if (csv) {
            QStringList f{info.systemLocation(), info.description(), info.manufacturer(), vid, pid, info.serialNumber(), held};
            // Quoting is done per field before the join, so a comma inside a description can't
            // shift the columns after it.
            for (QString &s : f) s = csvField(s);
            cliOut() << f.join(QLatin1Char(',')) << '\n';
            continue;
        }
        QStringList parts{info.systemLocation()};
        if (!vid.isEmpty()) parts << QStringLiteral("usb %1:%2").arg(vid, pid);
        if (!info.manufacturer().isEmpty()) parts << info.manufacturer();
        if (!info.description().isEmpty()) parts << info.description();
        if (!info.serialNumber().isEmpty()) parts << QStringLiteral("serial %1").arg(info.serialNumber());
        if (!held.isEmpty()) parts << QStringLiteral("in use by %1").arg(held);
        cliOut() << parts.join(QStringLiteral("  ")) << '\n';
    }
    cliOut().flush();
    return ExitDone;
}
