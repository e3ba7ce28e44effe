/*
 * Runs two commands on one controller: runIo reads its inputs, outputs and analog values, once or
 * in a loop, and runSet switches outputs. Both check their arguments before a session exists, then
 * build the register map, open the link and read. The printed lines come from a report taken after
 * a complete read, while runSet compares the session's switch states with those wanted. Early
 * returns carry the exit code of the step that failed.
 */
#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/read_report.h"
#include "control/io_panel_wiring.h"
#include "registers/device_road.h"

namespace {

// The entries of the IO page the kind has.
QList<quint16> ioKeys(const TRegisterMap &map) {
    QList<quint16> keys;
    // A key without a binding is left out, because readEntries succeeds only when every entry it
    // was given is answered.
    for (quint16 k : {quint16(TRegisterMap::KeyInputs), quint16(TRegisterMap::KeyOutputs), quint16(TRegisterMap::KeyTemperatures),
                      quint16(TRegisterMap::KeyVoltages), quint16(TRegisterMap::KeyCurrents)})
        if (map.dataBind(k)) keys << k;
    return keys;
}

// What the operator reads on the meter, not the widget's name.
QString analogLabel(const TReadReport::TAnalog &a) { return a.caption.isEmpty() ? a.name : a.caption; }

// Local time without a zone, to the millisecond.
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

// One line of the IO state: text, a JSON object (with its time), or CSV fields.
QString ioLine(const TReadReport &r, const QString &format, bool withTime) {
    if (format == QLatin1String("json")) {
        // The report's JSON is parsed back so that fields can be dropped and added. The loop may
        // remove entries because keys() returns a separate list.
        QJsonObject o = QJsonDocument::fromJson(reportJson(r)).object();
        // The IO page reads no versions: keys without a value would only mislead.
        for (const QString &key : o.keys())
            if (o.value(key).isString() && o.value(key).toString().isEmpty()) o.remove(key);
        // QJsonObject sorts its keys, so the time stands in alphabetical order and not first.
        if (withTime) o.insert(QStringLiteral("time"), stamp());
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    QStringList f;
    if (withTime) f << stamp();
    const bool csv = format == QLatin1String("csv");
    // CSV carries the bare state as a number, since the header has the name; as text, a point
    // named "DI-1" that is on becomes "DI-1=on".
    for (const TReadReport::TPoint &p : r.inputs) f << (csv ? QString::number(p.on) : p.name + (p.on ? QStringLiteral("=on") : QStringLiteral("=off")));
    for (const TReadReport::TPoint &p : r.outputs) f << (csv ? QString::number(p.on) : p.name + (p.on ? QStringLiteral("=on") : QStringLiteral("=off")));
    // A caption "T1" with value "25.3" and unit "C" gives "T1=25.3 C" as text and only the value
    // in CSV. The space belongs to the unit, so a value without one has no trailing blank.
    for (const TReadReport::TAnalog &a : r.analog)
        f << (csv ? csvField(a.value) : QStringLiteral("%1=%2%3").arg(analogLabel(a), a.value, a.unit.isEmpty() ? QString() : QLatin1Char(' ') + a.unit));
    // Two spaces part the text fields, as one space already stands between a value and its unit.
    return f.join(csv ? QStringLiteral(",") : QStringLiteral("  "));
}

// The column order must stay that of ioLine: time, inputs, outputs, analog values. The units stand
// here because the CSV rows leave them out.
QString csvHeader(const TReadReport &r, bool withTime) {
    QStringList f;
    if (withTime) f << QStringLiteral("time");
    for (const TReadReport::TPoint &p : r.inputs) f << p.name;
    for (const TReadReport::TPoint &p : r.outputs) f << p.name;
    for (const TReadReport::TAnalog &a : r.analog) f << csvField(analogLabel(a) + (a.unit.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(a.unit)));
    return f.join(QLatin1Char(','));
}

// Only reads the options; the caller opens the link. On false the exit code is in `rc`, on true
// `rc` is left as it was.
bool openFor(const QString &command, QCommandLineParser &p, TLineOptions &o, int *rc) {
    QString error;
    if (!readLineOptions(p, o, &error)) {
        *rc = usageError(command, error);
        return false;
    }
    if (o.kind == 0) {
        *rc = usageError(command, QStringLiteral("--kind is needed (11 TR8-LW, 12 TR8-LC, 13 TR4-LW, 14 TR4-LC)"));
        return false;
    }
    return true;
}

}  // namespace

int runIo(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addOption(QCommandLineOption(QStringLiteral("watch"), QStringLiteral("Read again and again, a line with its time each, until Ctrl+C;\nthen the count of reads and failed ones (exit code 2 when any failed).")));
    p.addOption(QCommandLineOption(QStringLiteral("interval"), QStringLiteral("Milliseconds between reads with --watch (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000")));
    p.addOption(QCommandLineOption(QStringLiteral("json"), QStringLiteral("One JSON object a line.")));
    p.addOption(QCommandLineOption(QStringLiteral("csv"), QStringLiteral("CSV with a header line.")));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("io"), QStringLiteral("The inputs (DI), outputs (DO) and analog values (AI), once or --watch."), args, &exit))
        return exit;
    TLineOptions o;
    if (!openFor(QStringLiteral("io"), p, o, &exit)) return exit;
    long long interval = 0;
    QString error;
    // Checked even without --watch. The upper bound, one hour, also keeps the later cast of the
    // remaining time to int in range.
    if (!readNumber(p, QStringLiteral("interval"), 50, 3600000, &interval, &error)) return usageError(QStringLiteral("io"), error);
    // --json wins when both are given; an empty format means text.
    const QString format = p.isSet(QStringLiteral("json")) ? QStringLiteral("json") : p.isSet(QStringLiteral("csv")) ? QStringLiteral("csv") : QString();
    const bool watch = p.isSet(QStringLiteral("watch"));

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    bool headerShown = false;
    int reads = 0, failed = 0;
    do {
        // Taken before the read, so that the read's own duration counts towards the interval.
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        const int rc = session.readEntries(ioKeys(session.map()));
        if (!watch) {
            if (rc != ExitDone) return rc;
        } else if (rc != ExitDone && interrupted()) {
            break;  // Ctrl+C during the read: no line, no failure
        }
        // Counts failed reads too, so the summary's first number includes the second.
        ++reads;
        if (rc != ExitDone) {
            ++failed;
        } else {
            const TReadReport r = readReport(session, false, false);
            // The header needs the names from a report, so it waits for the first read that
            // succeeds; failed reads before it print nothing on stdout.
            if (format == QLatin1String("csv") && !headerShown) {
                cliOut() << csvHeader(r, watch) << '\n';
                headerShown = true;
            }
            cliOut() << ioLine(r, format, watch) << '\n';
            cliOut().flush();
        }
        // Looked at after the line is printed, so a read completed just before the loss still
        // reaches the output.
        if (session.portLost()) {
            // Every read from here on would fail: say so once and stop.
            cliSay(resStr(QStringLiteral("resCliPortLost")).arg(o.port));
            cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed));
            return ExitUnavailable;
        }
        if (watch) {
            // With an interval of 1000, a read of 300 ms leaves a pause of 700; one of 1200 gives
            // -200 and the next read starts at once.
            const qint64 left = interval - (QDateTime::currentMSecsSinceEpoch() - started);
            // The condition never holds, so the pause ends by time or Ctrl+C while the event loop
            // keeps running.
            if (left > 0) session.waitFor([] { return false; }, int(left));
        }
    } while (watch && !interrupted());
    if (!watch) return ExitDone;
    // A watch that missed reads did not fully succeed, however it ended.
    cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed));
    return failed > 0 ? ExitNoAnswer : ExitDone;
}

int runSet(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addPositionalArgument(QStringLiteral("DO-N=on|off"), QStringLiteral("Outputs to switch."));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("set"),
                      QStringLiteral("Switches outputs as the IO page's switches do; done when the controller echoed."), args, &exit,
                      AnyWords))
        return exit;
    TLineOptions o;
    if (!openFor(QStringLiteral("set"), p, o, &exit)) return exit;
    // The dash is optional and case is ignored: "do3=ON" and "DO-3=1" ask for the same.
    static const QRegularExpression word(QStringLiteral("^DO-?(\\d+)=(on|off|1|0)$"), QRegularExpression::CaseInsensitiveOption);
    QList<QPair<int, bool>> wanted;
    const int points = TProcessState::ioCount(o.kind);
    // Every word is checked before the session opens, so one bad word means that no output is
    // switched.
    for (const QString &w : p.positionalArguments()) {
        const QRegularExpressionMatch m = word.match(w);
        // toInt gives 0 for a number too large for an int, which the range check below then turns
        // away.
        const int n = m.hasMatch() ? m.captured(1).toInt() : 0;
        if (!m.hasMatch()) return usageError(QStringLiteral("set"), QStringLiteral("\"%1\" is no DO-N=on|off").arg(w));
        if (n < 1 || n > points) {
            cliSay(resStr(QStringLiteral("resCliUnknownPoint")).arg(w.section(QLatin1Char('='), 0, 0), TProcessState::kindName(o.kind)));
            return ExitRefused;
        }
        const QString v = m.captured(2).toLower();
        wanted.append({n, v == QLatin1String("on") || v == QLatin1String("1")});
    }
    if (wanted.isEmpty()) return usageError(QStringLiteral("set"), QStringLiteral("nothing to set"));

    TCliSession session(o);
    session.buildMap(o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    // A press asks for the opposite of what the switch shows: it must show the controller's state first.
    if (const int rc = session.readEntries({quint16(TRegisterMap::KeyOutputs)}); rc != ExitDone) return rc;
    TIoPanelState &io = session.io();
    // Outputs are switched one at a time in the order given; a failure returns at once and leaves
    // the earlier ones switched.
    for (const auto &[n, on] : wanted) {
        // A press on a switch already in the wanted state would turn it the wrong way.
        if (io.outputSwitch(n).on == on) continue;
        // The count runs over the whole session, so only a rise during this press marks a refusal
        // of it.
        const int refusedBefore = session.refusedCount();
        if (session.ioWiring().AbToggleSwitch1MouseDown(n) != TIoPanelState::PressQueued) return ExitUnavailable;
        // The switch shows its old state until the echo (or the time-out) settles it.
        session.waitFor([&session] { return session.road().queue().isEmpty(); }, 24 * 3600 * 1000);
        // The outcome is judged by the switch itself, since an empty queue only says that the
        // request is settled, not how.
        if (io.outputSwitch(n).on != on) {
            // The controller's error answer is a refusal, not silence.
            const bool refused = session.refusedCount() > refusedBefore;
            cliSay(resStr(QStringLiteral("resCliSwitchNotSettled")).arg(io.outputSwitch(n).caption) + QLatin1Char(' ') +
                   resStr(refused ? QStringLiteral("resCliControllerRefused") : QStringLiteral("resCliWriteTimedOut")));
            return refused ? ExitRefused : ExitNoAnswer;
        }
    }
    return ExitDone;
}
