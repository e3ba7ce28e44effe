#include "cli/write_outcome.h"

#include "base/resource_strings.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"

int sayWriteSummary(const TProfileWriteSummary &summary, const QList<TProfileWriter::TItem> &items) {
    for (const QString &m : summary.messages) cliSay(m);
    if (summary.controllerRefused > 0)
        cliSay(resStr(QStringLiteral("resCliRowNotWritten"))
                   .arg(QString::number(summary.controllerRefused), resStr(QStringLiteral("resCliControllerRefused"))));
    if (summary.timedOut > 0)
        cliSay(resStr(QStringLiteral("resCliRowNotWritten"))
                   .arg(QString::number(summary.timedOut), resStr(QStringLiteral("resCliWriteTimedOut"))));
    cliSay(resStr(QStringLiteral("resCliWritten")).arg(summary.written));
    if (summary.encoderRefused > 0 || summary.controllerRefused > 0) return ExitRefused;
    if (summary.timedOut > 0 || summary.written < items.size()) return ExitNoAnswer;
    return ExitDone;
}
