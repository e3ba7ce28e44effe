/*
 * Writes named rows to one controller and, unless told not to, reads them back. The NAME=VALUE
 * words become a profile, the profile is compared with the session's grid, and the resulting
 * entries become the items to write. All of this happens before the port is opened, so a refused
 * row leaves the controller untouched. The same item list then serves the write, the summary, the
 * search for a new address and the read-back.
 */
#include <QCommandLineParser>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/profile_apply.h"
#include "cli/row_assignments.h"
#include "cli/write_outcome.h"
#include "control/profile_diff.h"

int runWrite(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addPositionalArgument(QStringLiteral("NAME=VALUE"), QStringLiteral("Rows to write, by the register map's name (Devname=Hall-3)."));
    p.addOption(QCommandLineOption(QStringLiteral("no-verify"), QStringLiteral("Do not read the rows back after writing.")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("write"),
                      QStringLiteral("Writes rows through the window's encoders and refusals, with the range checks\n"
                                     "profiles get; every write's echo is checked and the rows are read back.\n"
                                     "A row of several cells takes its values separated by commas."),
                      args, &exit, AnyWords))
        return exit;
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error)) return usageError(QStringLiteral("write"), error);
    // The register map and the profile are built for a kind, so the default 0, meaning not given,
    // cannot be used here.
    if (o.kind == 0) return usageError(QStringLiteral("write"), QStringLiteral("--kind is needed (11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC)"));
    if (p.positionalArguments().isEmpty()) return usageError(QStringLiteral("write"), QStringLiteral("nothing to write"));
    for (const QString &word : p.positionalArguments())
        if (word.indexOf(QLatin1Char('=')) <= 0) return usageError(QStringLiteral("write"), QStringLiteral("\"%1\" is no NAME=VALUE").arg(word));

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    TParamProfile profile;
    // Needs the grid, so it comes after buildMap; it does not need an open port.
    if (!assignmentsToProfile(p.positionalArguments(), session.grid(), o.kind, profile, &error)) {
        cliSay(error);
        return ExitRefused;
    }
    // The same rules a profile's rows meet; nothing is written while one is refused.
    const TProfileDiff diff = diffProfile(profile, session.grid(), o.kind);
    // A single message is enough to stop the whole command, so a faulty row does not leave the
    // others half written.
    if (!diff.refusal.isEmpty() || !diff.messages.isEmpty()) {
        if (!diff.refusal.isEmpty()) cliSay(diff.refusal);
        for (const QString &m : diff.messages) cliSay(m);
        return ExitRefused;
    }
    QList<TProfileWriter::TItem> items;
    for (const TProfileDiffEntry &e : diff.entries) items.append({e.row, e.file, e.guarded});

    if (const int rc = session.open(); rc != ExitDone) return rc;
    // A dead line is told apart from a refused write before anything is sent.
    if (!session.answers(TRegisterMap::KeySoftwareVersion, o.timeoutMs)) {
        cliSay(resStr(QStringLiteral("resCliNoAnswer")).arg(o.address).arg(o.where()));
        return ExitNoAnswer;
    }
    const int rc = sayWriteSummary(session.writeRows(items), items);
    // A write that did not end done is not read back; its own exit code is returned.
    if (rc != ExitDone || p.isSet(QStringLiteral("no-verify"))) return rc;
    // If the items change the controller's address, the session must move to the new one before
    // the read-back, or it would ask an address nobody answers. Without an address change the
    // second half is not run.
    if (const int address = newAddressIn(items); address > 0 && !session.followAddress(address)) return ExitNoAnswer;
    const QStringList differ = session.verifyRows(items);
    for (const QString &m : differ) cliSay(m);
    // Rows that read back differently count as refused, even though the write itself ended done.
    return differ.isEmpty() ? ExitDone : ExitRefused;
}
