/*
 * Decides which differing rows of a profile are written to a controller, shows them, and carries
 * the write through. One predicate, ticks(), makes the choice for the printed notes, the write
 * list and the left-out message, so the three agree as long as they get the same rules.
 * applyDiff() goes from write to address change to read-back and stops at the first step that
 * fails, then folds refusals from the diff into the exit code.
 */
#include "cli/profile_apply.h"

#include <QFile>
#include <QFileInfo>

#include "base/resource_strings.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/write_outcome.h"
#include "control/profile_row_rules.h"
#include "registers/param_grid.h"

int profileFileKind(const QString &path, QString *error) {
    const TProfileFileBytes file = readProfileFile(path);
    if (!file.bytes) {
        *error = file.refusal;
        return 0;
    }
    const TProfileReadResult read = profileFromJson(*file.bytes);
    if (!read.profile) {
        *error = resStr(QStringLiteral("resProfileNotProfile")).arg(QFileInfo(path).fileName());
        return 0;
    }
    return read.profile->productKind;
}

// A refused row stays out whatever the options say, unless the diff already ticked it. An option
// can only bring in a guarded row: an identity row follows includeIdentity, and a guarded row of
// another role follows includeAddress.
bool ticks(const TProfileDiffEntry &e, const TApplyRules &rules) {
    if (e.ticked) return true;
    if (e.refused || !e.guarded) return false;
    // What the operator ticks by hand in the window, an option ticks here.
    return ProfileRowRules::role(e.rowName) == ProfileRowRules::TRole::Identity ? rules.includeIdentity
                                                                                : rules.includeAddress;
}

QList<TProfileWriter::TItem> itemsToWrite(const TProfileDiff &diff, const TApplyRules &rules) {
    QList<TProfileWriter::TItem> items;
    for (const TProfileDiffEntry &e : diff.entries)
        if (ticks(e, rules)) items.append({e.row, e.file, e.guarded});
    return items;
}

void sayLeftOut(const TProfileDiff &diff, const TApplyRules &rules) {
    QStringList identity, reach;
    for (const TProfileDiffEntry &e : diff.entries) {
        // Refused rows are not listed here, because the message names an option and no option
        // takes them in.
        if (e.refused || ticks(e, rules)) continue;
        (ProfileRowRules::role(e.rowName) == ProfileRowRules::TRole::Identity ? identity : reach) << profileRowCaption(e.row);
    }
    if (!identity.isEmpty())
        cliSay(resStr(QStringLiteral("resCliRowsLeftOut")).arg(QStringLiteral("--include-identity"), identity.join(QStringLiteral(", "))));
    if (!reach.isEmpty())
        cliSay(resStr(QStringLiteral("resCliRowsLeftOut")).arg(QStringLiteral("--include-address"), reach.join(QStringLiteral(", "))));
}

// A value that is no number also gives 0, which applyDiff() treats as no change of address.
int newAddressIn(const QList<TProfileWriter::TItem> &items) {
    for (const TProfileWriter::TItem &item : items)
        if (item.row && item.row->objectName() == QLatin1String("cxMultiEditorRowmodbusaddr")) return item.values.value(0).toInt();
    return 0;
}

void printDiff(const TProfileDiff &diff, const TApplyRules &rules) {
    for (const TProfileDiffEntry &e : diff.entries) {
        QString note;
        if (e.refused) note = QStringLiteral("  [%1]").arg(e.reason);
        else if (!ticks(e, rules))
            note = QStringLiteral("  [%1; %2]").arg(e.reason, ProfileRowRules::role(e.rowName) == ProfileRowRules::TRole::Identity
                                                                   ? QStringLiteral("--include-identity")
                                                                   : QStringLiteral("--include-address"));
        // All five texts go into one arg() call, so a "%1" inside a caption or value is printed as
        // it is and not filled in by a later argument.
        cliOut() << QStringLiteral("%1 (%2): %3 -> %4%5\n")
                        .arg(profileRowCaption(e.row), e.rowName,
                             e.controller.isEmpty() ? QStringLiteral("-") : e.controller.join(QStringLiteral(" / ")),
                             e.file.join(QStringLiteral(" / ")), note);
    }
    cliOut().flush();
    for (const QString &m : diff.messages) cliSay(m);
}

int applyDiff(TCliSession &session, const TProfileDiff &diff, const TApplyRules &rules) {
    for (const QString &m : diff.messages) cliSay(m);
    const QList<TProfileWriter::TItem> items = itemsToWrite(diff, rules);
    int rc = ExitDone;
    if (!items.isEmpty()) {
        rc = sayWriteSummary(session.writeRows(items), items);
        // Once the new address is written the session has to follow it before the rows can be read
        // back. If it cannot, the code becomes ExitNoAnswer and the read-back below is skipped.
        if (const int address = newAddressIn(items); rc == ExitDone && address > 0 && !session.followAddress(address))
            rc = ExitNoAnswer;
        if (rc == ExitDone) {
            const QStringList differ = session.verifyRows(items);
            for (const QString &m : differ) cliSay(m);
            if (!differ.isEmpty()) rc = ExitRefused;
        }
    } else {
        cliSay(resStr(QStringLiteral("resCliWritten")).arg(0));
    }
    sayLeftOut(diff, rules);
    bool refused = false;
    for (const TProfileDiffEntry &e : diff.entries) refused = refused || e.refused;
    // A refused row or a message in the diff counts as ExitRefused even when the rows that were
    // written all read back well.
    return worseExit(rc, refused || !diff.messages.isEmpty() ? ExitRefused : ExitDone);
}
