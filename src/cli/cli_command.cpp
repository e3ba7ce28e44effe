/*
 * Takes the program's arguments, picks a command by its first word and returns that command's exit
 * code. One static table drives both the dispatch and the program help, so an entry added there
 * appears in both. The command functions declared in the header can hand their arguments to the
 * shared parser setup, which either lets them go on or ends them with an exit code already chosen.
 * Usage errors become one message and the usage code, and requested help and version text go to
 * the output stream.
 */
#include "cli/cli_command.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"

// Built on the first call and kept for the life of the process, so the returned reference stays
// valid. Adding a command takes an entry here and a matching run function.
const QList<TCliCommand> &cliCommands() {
    static const QList<TCliCommand> commands{
        {"ports", "serial ports present, with what the system knows of each", runPorts},
        {"search", "find controllers: addresses on a serial line, or the network by UDP", runSearch},
        {"read", "a full read of one controller (text, --json or --csv)", runRead},
        {"write", "write rows NAME=VALUE through the window's encoders and refusals", runWrite},
        {"io", "inputs, outputs and analog values once, or --watch", runIo},
        {"set", "switch outputs: DO-3=on ...", runSet},
        {"send", "one raw frame and its answer, as the manual console", runSend},
        {"regs", "any registers or bits: read, write or watch them by address", runRegs},
        {"profile", "save, diff or apply a parameter profile", runProfile},
        {"upgrade", "firmware upgrade through the bootloader", runUpgrade},
        {"line", "production line: upgrade, profile and a new address for one controller after another", runLine},
        {"monitor", "listen to a bus another master drives, never sending: every exchange decoded", runMonitor},
    };
    return commands;
}

// Written out by hand beside TCliExit: a code added there needs its line here too, since both the
// program help and each command's help end with this text.
QString exitCodesText() {
    return QStringLiteral(
        "Exit codes:\n"
        "  0  done\n"
        "  1  refused (a bad value, a row or profile refused)\n"
        "  2  no answer / time-out\n"
        "  3  port or network unavailable (busy, missing, permission)\n"
        "  4  usage\n"
        "  5  firmware failure\n");
}

bool parseCommand(QCommandLineParser &p, const QString &name, const QString &description, const QStringList &args,
                  int *exit, int maxWords) {
    p.setApplicationDescription(description + QStringLiteral("\n\n") + exitCodesText());
    p.addHelpOption();
    p.addOption(QCommandLineOption(QStringLiteral("lang"),
                                   QStringLiteral("Language of captions and messages: zh or en (default: the locale's)."),
                                   QStringLiteral("zh|en")));
    // parse() skips the first element as the program name; here that is the command's name, so it
    // never counts as a word. Unlike process(), it reports errors without ending the program.
    if (!p.parse(args)) {
        applyCliLanguage(QString());
        *exit = usageError(name, p.errorText());
        return false;
    }
    const QString lang = p.value(QStringLiteral("lang"));
    // isSet tells an omitted --lang, whose empty value is accepted, from one given with an empty
    // value, which is refused.
    if (p.isSet(QStringLiteral("lang")) && lang != QLatin1String("zh") && lang != QLatin1String("en")) {
        *exit = usageError(name, QStringLiteral("--lang takes zh or en"));
        return false;
    }
    applyCliLanguage(lang);
    // Checked before the word count, so help is still printed when surplus words are present.
    if (p.isSet(QStringLiteral("help"))) {
        QString help = p.helpText();
        // Qt's usage line knows only the program, so "zeqio-cli [options]" becomes "zeqio-cli read
        // [options]".
        help.replace(QCoreApplication::applicationName() + QLatin1Char(' '),
                     QCoreApplication::applicationName() + QLatin1Char(' ') + name + QLatin1Char(' '));
        cliOut() << help;
        cliOut().flush();
        *exit = ExitDone;
        return false;
    }
    if (const QString extra = extraWordsError(p.positionalArguments(), maxWords); !extra.isEmpty()) {
        *exit = usageError(name, extra);
        return false;
    }
    return true;
}

QString extraWordsError(const QStringList &words, int maxWords) {
    // With maxWords 0 and the single word "foo", 1 exceeds 0 and words.at(0) names "foo". AnyWords
    // is tested first because -1 would otherwise be an invalid index.
    if (maxWords == AnyWords || words.size() <= maxWords) return {};
    return QStringLiteral("unexpected \"%1\"").arg(words.at(maxWords));
}

int usageError(const QString &command, const QString &text) {
    // Both values go in through one arg() call, so a percent sign in the user's text is not taken
    // for a placeholder.
    cliSay(QStringLiteral("zeqio-cli %1: %2 (see zeqio-cli %1 --help)").arg(command, text));
    return ExitUsage;
}

namespace {

QString programHelp() {
    QString text = QStringLiteral(
        "Usage: zeqio-cli COMMAND [OPTIONS]\n"
        "The controller work of ZeqIO from a terminal.\n\nCommands:\n");
    // Names are padded to 10 columns; a longer one would not be cut but would run into its
    // summary.
    for (const TCliCommand &c : cliCommands())
        text += QStringLiteral("  %1%2\n").arg(QString::fromLatin1(c.name).leftJustified(10), QString::fromLatin1(c.summary));
    text += QStringLiteral("\nEach command has --help. Data goes to stdout, messages to stderr.\n\n") + exitCodesText();
    return text;
}

}  // namespace

int runCli(const QStringList &arguments) {
    watchInterrupts();
    const QStringList args = arguments.mid(1);
    // value(0) yields an empty string when no command was given, where at(0) would be out of
    // range.
    const QString command = args.value(0);
    // Help that was asked for is a success on stdout; a missing command prints the same text to
    // stderr and returns ExitUsage, so a script sees the failure.
    if (command.isEmpty() || command == QLatin1String("--help") || command == QLatin1String("-h") ||
        command == QLatin1String("help")) {
        (command.isEmpty() ? cliErr() : cliOut()) << programHelp();
        cliOut().flush();
        cliErr().flush();
        return command.isEmpty() ? ExitUsage : ExitDone;
    }
    if (command == QLatin1String("--version")) {
        cliOut() << "zeqio-cli " << QStringLiteral(ZEQIO_VERSION) << '\n';
        cliOut().flush();
        return ExitDone;
    }
    // The match is exact and case-sensitive. The command receives its own name as the first
    // argument, as parseCommand needs.
    for (const TCliCommand &c : cliCommands())
        if (command == QLatin1String(c.name)) return c.run(args);
    cliSay(QStringLiteral("zeqio-cli: unknown command \"%1\" (see zeqio-cli --help)").arg(command));
    return ExitUsage;
}
