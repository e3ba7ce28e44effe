#pragma once
#include <QString>
#include <QStringList>

class QCommandLineParser;

// One command of zeqio-cli: its name, what it does, and its entry, which
// takes the arguments after the program name (the command's name first) and
// returns the exit code.
struct TCliCommand {
    const char *name;
    const char *summary;
    int (*run)(const QStringList &args);
};

// Every command, in the order --help lists them.
const QList<TCliCommand> &cliCommands();

// The exit codes as --help and the README give them.
QString exitCodesText();

// How many words (arguments that are no options) a command takes at most.
constexpr int AnyWords = -1;

// Sets the parser up for command `name` (description, --help, --lang) and
// parses. False when the command is to end here: after printing its help
// (*exit ExitDone) or a usage error (*exit ExitUsage). A word beyond the
// `maxWords` the command takes is a usage error: a script that passes one the
// command would not look at must not be told the work was done. The language
// is set from --lang on the way.
bool parseCommand(QCommandLineParser &p, const QString &name, const QString &description, const QStringList &args,
                  int *exit, int maxWords = 0);
// Why `words` are too many for a command that takes `maxWords` of them (the
// first one too many named); empty when they are not.
QString extraWordsError(const QStringList &words, int maxWords);
// A usage error: said on stderr with a pointer to --help; ExitUsage.
int usageError(const QString &command, const QString &text);

int runPorts(const QStringList &args);
int runSearch(const QStringList &args);
int runRead(const QStringList &args);
int runWrite(const QStringList &args);
int runIo(const QStringList &args);
int runSet(const QStringList &args);
int runSend(const QStringList &args);
int runRegs(const QStringList &args);
int runProfile(const QStringList &args);
int runUpgrade(const QStringList &args);
int runLine(const QStringList &args);
int runMonitor(const QStringList &args);

// The whole program: argv as QCoreApplication has it.
int runCli(const QStringList &arguments);
