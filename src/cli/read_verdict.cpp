/*
 * Sorts the points of a read into refused and unanswered ones and turns the two lists into an exit
 * code and sentences for the terminal.
 */
#include "cli/read_verdict.h"

#include "base/resource_strings.h"
#include "cli/cli_exit.h"
#include "registers/data_bind.h"
#include "registers/point_states.h"

int TReadVerdict::exitCode() const {
    if (!unanswered.isEmpty()) return ExitNoAnswer;
    return refused.isEmpty() ? ExitDone : ExitRefused;
}

QStringList TReadVerdict::sentences() const {
    QStringList out;
    if (!refused.isEmpty()) out << resStr(QStringLiteral("resCliPointsRefused")).arg(refused.join(QStringLiteral(", ")));
    if (!unanswered.isEmpty()) out << resStr(QStringLiteral("resCliPointsUnanswered")).arg(unanswered.join(QStringLiteral(", ")));
    return out;
}

TReadVerdict readVerdict(const TPointStates &points, const QList<const TDataBind *> &bindings) {
    TReadVerdict v;
    QStringList seen;
    for (const TDataBind *b : bindings) {
        if (!b) continue;
        const QString id = TPointStates::pointId(*b);
        // Bindings that share a point id are judged once, under the block name of the first one
        // met.
        if (seen.contains(id)) continue;
        seen << id;
        const TPointState &s = points.state(id);
        // The exception is shown as two upper-case hex digits, so 2 reads "02" and 11 reads "0B".
        // Points in the remaining states, stale and not read among them, are not named and leave
        // the exit code at ExitDone.
        if (s.state == TReadState::Refused)
            v.refused << resStr(QStringLiteral("resCliPointRefused"))
                             .arg(blockName(*b), QStringLiteral("%1").arg(s.exception, 2, 16, QLatin1Char('0')).toUpper(),
                                  exceptionName(s.exception));
        else if (s.state == TReadState::Unanswered)
            v.unanswered << blockName(*b);
    }
    return v;
}
