/*
 * Reads one controller in full and prints the result as JSON, CSV or text. The session needs its
 * register map before it opens the line, and the report is built from the session after the read.
 * A read that partly failed is still reported, with its exit code passed on, so a script must look
 * at the code as well as the output.
 */
#include <QCommandLineParser>

#include "base/process_state.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/read_report.h"

int runRead(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addOption(QCommandLineOption(QStringLiteral("json"), QStringLiteral("One JSON object on stdout; keys are the register map's names.")));
    p.addOption(QCommandLineOption(QStringLiteral("csv"), QStringLiteral("CSV on stdout: name,cell,caption,value,unit.")));
    p.addOption(QCommandLineOption(QStringLiteral("show-passwords"), QStringLiteral("Password rows in clear (masked by default).")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("read"),
                      QStringLiteral("A full read of one controller: every row with its caption, value and unit,\n"
                                     "the inputs, outputs and analog values."),
                      args, &exit))
        return exit;
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error)) return usageError(QStringLiteral("read"), error);
    if (o.kind == 0) return usageError(QStringLiteral("read"), QStringLiteral("--kind is needed (11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC)"));
    // Both would write to stdout, and a mix of the two could be parsed as neither.
    if (p.isSet(QStringLiteral("json")) && p.isSet(QStringLiteral("csv")))
        return usageError(QStringLiteral("read"), QStringLiteral("--json and --csv exclude each other"));

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    // Judged by what the read said of each point: a refusal is no "no answer".
    const int rc = session.fullRead(TCliSession::TJudged::Everything);
    // Nothing is printed only if not a single answer came. If some points answered and others
    // didn't, the report goes out and ExitNoAnswer is returned after it.
    if (rc == ExitNoAnswer && session.answerCount() == 0) return rc;
    const TReadReport report = readReport(session, p.isSet(QStringLiteral("show-passwords")));
    if (p.isSet(QStringLiteral("json"))) cliOut() << QString::fromUtf8(reportJson(report));
    else if (p.isSet(QStringLiteral("csv"))) cliOut() << reportCsv(report);
    else cliOut() << reportText(report);
    cliOut().flush();
    return rc;
}
