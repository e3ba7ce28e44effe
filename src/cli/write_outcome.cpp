/*
 * Says what a profile write achieved and boils it down to one exit code. The summary's own
 * messages come first, then the rows left unwritten with the reasons, then the number written.
 */
#include "cli/write_outcome.h"

#include "base/resource_strings.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "control/profile_diff.h"
#include "registers/param_grid.h"

int sayWriteSummary(const TProfileWriteSummary &summary, const QList<TProfileWriter::TItem> &items) {
    for (const QString &m : summary.messages) cliSay(m);
    // The rows themselves, not a count: the operator looks for them next.
    QStringList missing;
    for (const TProfileWriter::TItem &item : items)
        if (item.row && !summary.writtenRows.contains(item.row->objectName())) missing << profileRowCaption(item.row);
    QStringList why;
    if (summary.controllerRefused > 0) why << resStr(QStringLiteral("resCliControllerRefused"));
    if (summary.timedOut > 0) why << resStr(QStringLiteral("resCliWriteTimedOut"));
    // The rows are named only if the controller refused or timed out; an encoder refusal alone
    // does not bring up this line.
    if (!missing.isEmpty() && !why.isEmpty())
        cliSay(resStr(QStringLiteral("resCliRowsNotWritten")).arg(why.join(QStringLiteral("; ")), missing.join(QStringLiteral(", "))));
    cliSay(summary.written == 1 ? resStr(QStringLiteral("resCliRowWritten")) : resStr(QStringLiteral("resCliWritten")).arg(summary.written));
    // Refusal is tested first, so a write with both a refusal and a timeout gives ExitRefused.
    // Fewer rows written than items counts as no answer even with no timeout recorded.
    if (summary.encoderRefused > 0 || summary.controllerRefused > 0) return ExitRefused;
    if (summary.timedOut > 0 || summary.written < items.size()) return ExitNoAnswer;
    return ExitDone;
}
