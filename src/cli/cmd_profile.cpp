/*
 * Saves a controller's settings to a file, compares a file with the controller, or writes the
 * differences to it. All three actions share one path: settle the controller's kind, build the
 * register map, open the line and read everything. Only then do they part, save writing what was
 * read, diff and apply loading the file against it. Each failing step ends the command with its
 * own exit code, so nothing is written after an incomplete start.
 */
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/profile_apply.h"
#include "control/profile_diff.h"
#include "control/profile_session.h"

int runProfile(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addPositionalArgument(QStringLiteral("save|diff|apply"), QStringLiteral("What to do."));
    p.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The profile file."));
    p.addOption(QCommandLineOption(QStringLiteral("include-passwords"), QStringLiteral("save: password rows too (left out by default).")));
    p.addOption(QCommandLineOption(QStringLiteral("include-identity"), QStringLiteral("apply: the rows that identify the controller too (name, IPs, ...; left out by default).")));
    p.addOption(QCommandLineOption(QStringLiteral("include-address"),
                                   QStringLiteral("apply: the address and RS-485 line rows too (the window leaves them unticked).")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("profile"),
                      QStringLiteral("Saves the controller's settings to a profile, compares a profile with the\n"
                                     "controller, or writes a profile's differing rows, by the window's rules:\n"
                                     "the file's kind must match, refused rows are listed and not written."),
                      args, &exit, 2))
        return exit;
    const QStringList pos = p.positionalArguments();
    const QString action = pos.value(0);
    // value(0) above yields an empty string when no word was given, so a bare "profile" ends here
    // too, with the same message as a misspelt action.
    if (pos.size() != 2 || (action != QLatin1String("save") && action != QLatin1String("diff") && action != QLatin1String("apply")))
        return usageError(QStringLiteral("profile"), QStringLiteral("give save, diff or apply and one FILE"));
    const QString path = pos.value(1);
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error)) return usageError(QStringLiteral("profile"), error);
    TApplyRules rules;
    rules.includeIdentity = p.isSet(QStringLiteral("include-identity"));
    rules.includeAddress = p.isSet(QStringLiteral("include-address"));
    // Only diff and apply can ask the file. A --kind on the command line is taken as given, and a
    // file that doesn't suit is then turned down through diff.refusal after loading.
    if (action != QLatin1String("save") && o.kind == 0) {
        // The file says which kind it is for.
        const int kind = profileFileKind(path, &error);
        if (kind <= 0) {
            cliSay(error);
            return ExitRefused;
        }
        o.kind = kind;
    }
    // Reached with no kind only by save, which has no existing profile to take it from.
    if (o.kind == 0) return usageError(QStringLiteral("profile"), QStringLiteral("--kind is needed (11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC)"));

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    // Checked before the port is opened, so that a full read isn't spent on a file that can't be
    // replaced. A file that doesn't exist yet passes; trouble creating it shows up in the result
    // of save().
    if (action == QLatin1String("save") && QFile::exists(path) && !QFileInfo(path).isWritable()) {
        cliSay(resStr(QStringLiteral("resCliFileUnwritable")).arg(path, QStringLiteral("read-only")));
        return ExitRefused;
    }
    if (const int rc = session.open(); rc != ExitDone) return rc;
    // Must come before load(), which is handed only the path and relies on the session for the
    // controller's side of the comparison.
    if (const int rc = session.fullRead(TCliSession::TJudged::Rows); rc != ExitDone) return rc;
    if (action == QLatin1String("save")) {
        // Saved as the window saves: identity rows are in the file, and left out when applied.
        const TProfileSession::TSaveResult saved = session.profiles().save(path, p.isSet(QStringLiteral("include-passwords")));
        cliSay(saved.message);
        return saved.ok ? ExitDone : ExitRefused;
    }
    const TProfileDiff diff = session.profiles().load(path);
    if (!diff.refusal.isEmpty()) {
        cliSay(diff.refusal);
        return ExitRefused;
    }
    if (action == QLatin1String("diff")) {
        // The rules are passed to the printing only. The exit code looks at all entries, so a
        // difference in an identity row alone still counts as a mismatch.
        printDiff(diff, rules);
        // As diff(1) does: a script asks whether the controller matches the file.
        return diff.entries.isEmpty() ? ExitDone : ExitRefused;
    }
    return applyDiff(session, diff, rules);
}
