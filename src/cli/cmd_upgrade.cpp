/*
 * Checks the command line of a firmware upgrade, fills a TFirmwareRun from it and leaves the work
 * to runFirmware, whose exit code becomes the command's own.
 */
#include <QCommandLineParser>

#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/firmware_run.h"

int runUpgrade(const QStringList &args) {
    QCommandLineParser p;
    const auto opt = [&p](const QString &name, const QString &text, const QString &value = {}, const QString &def = {}) {
        p.addOption(QCommandLineOption(name, text, value, def));
    };
    // The shared line options are not used here: speed and format are fixed for the bootloader, so
    // the port is the only line setting.
    opt(QStringLiteral("port"), QStringLiteral("Serial port of the controller."), QStringLiteral("P"));
    opt(QStringLiteral("power-up-ms"), QStringLiteral("How long the bootloader is prompted for (default 60000)."), QStringLiteral("MS"), QStringLiteral("60000"));
    opt(QStringLiteral("stall-ms"), QStringLiteral("How long a transfer may stay silent before it fails (default 30000)."), QStringLiteral("MS"), QStringLiteral("30000"));
    p.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), QStringLiteral("verbose")}, QStringLiteral("The bootloader's dialogue on stderr.")));
    p.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The firmware image."));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("upgrade"),
                      QStringLiteral("Upgrades the controller's firmware through its bootloader at 115200 8N1: the\n"
                                     "bootloader is prompted while you power the controller up, then the image goes\n"
                                     "by XModem. A progress bar on a terminal, plain progress lines otherwise."),
                      args, &exit, 1))
        return exit;
    TFirmwareRun run;
    run.port = p.value(QStringLiteral("port"));
    if (run.port.isEmpty()) return usageError(QStringLiteral("upgrade"), QStringLiteral("--port is needed"));
    // The count is checked for exactly one, so a missing IMAGE is refused as well as a surplus
    // one.
    if (p.positionalArguments().size() != 1) return usageError(QStringLiteral("upgrade"), QStringLiteral("give one IMAGE"));
    run.image = p.positionalArguments().first();
    bool ok1 = false, ok2 = false;
    // toInt() gives 0 for text that is no number or does not fit an int; the ok flags tell that
    // apart, and both flags and limits are tested together below.
    run.powerUpMs = p.value(QStringLiteral("power-up-ms")).toInt(&ok1);
    run.stallMs = p.value(QStringLiteral("stall-ms")).toInt(&ok2);
    if (!ok1 || !ok2 || run.powerUpMs < 100 || run.stallMs < 100)
        return usageError(QStringLiteral("upgrade"), QStringLiteral("--power-up-ms and --stall-ms take milliseconds, at least 100"));
    // resendMs has no option and keeps its default of 1000 ms.
    run.verbose = p.isSet(QStringLiteral("v"));
    QString reason;
    // runFirmware writes the reason through the pointer without testing it, so a real string is
    // needed although the text is not used here.
    return runFirmware(run, &reason);
}
