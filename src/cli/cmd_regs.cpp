/*
 * Reads, writes or repeatedly watches registers and bits by address. The command line becomes a
 * TRegsJob, which is checked before the port is opened and then handed to the read, write and
 * print helpers. Read and write make one pass and return the helper's code. Watch loops until
 * Ctrl+C or a lost port, counting rounds and failures for a closing summary.
 */
#include <QCommandLineParser>
#include <QDateTime>

#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/regs_exchange.h"
#include "cli/regs_job.h"
#include "cli/regs_output.h"

int runRegs(const QStringList &args) {
    QCommandLineParser p;
    addLineOptions(p);
    p.addPositionalArgument(QStringLiteral("read|write|watch"), QStringLiteral("What to do."));
    p.addPositionalArgument(QStringLiteral("VALUE"), QStringLiteral("write: the values, one each from --start on (or one each address of -a)."), QStringLiteral("[VALUE...]"));
    const auto opt = [&p](const QStringList &names, const QString &text, const QString &value = {}, const QString &def = {}) {
        p.addOption(QCommandLineOption(names, text, value, def));
    };
    opt({QStringLiteral("type")}, QStringLiteral("coil, input (discrete input), holding (register) or input-register (default holding)."), QStringLiteral("T"), QStringLiteral("holding"));
    opt({QStringLiteral("start")}, QStringLiteral("The first address (decimal, or hex with 0x)."), QStringLiteral("A"));
    opt({QStringLiteral("count")}, QStringLiteral("How many values from --start (default 1); with --format text, the text's registers."), QStringLiteral("N"), QStringLiteral("1"));
    opt({QStringLiteral("a"), QStringLiteral("addresses")}, QStringLiteral("Addresses instead of --start/--count: 1,3,5-9."), QStringLiteral("LIST"));
    opt({QStringLiteral("base")}, QStringLiteral("0: addresses as the protocol counts them (default); 1: the first register is 1."), QStringLiteral("0|1"), QStringLiteral("0"));
    opt({QStringLiteral("format")}, QStringLiteral("int16 (default), uint16, int32, uint32, float32, hex or text (UTF-8, two bytes a register)."), QStringLiteral("F"), QStringLiteral("int16"));
    opt({QStringLiteral("word-order")}, QStringLiteral("32-bit values: big (high word first, default) or little."), QStringLiteral("big|little"), QStringLiteral("big"));
    opt({QStringLiteral("interval")}, QStringLiteral("watch: milliseconds between reads (default 1000)."), QStringLiteral("MS"), QStringLiteral("1000"));
    opt({QStringLiteral("json")}, QStringLiteral("JSON: one object (a line each round with watch)."));
    opt({QStringLiteral("csv")}, QStringLiteral("CSV with a header line."));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("regs"),
                      QStringLiteral("Any registers or bits of the controller, outside the named rows: read once,\n"
                                     "write, or watch with a line each round. The named rows (read, write) stay\n"
                                     "the way for the controller's settings; this is for the registers beyond them."),
                      args, &exit, AnyWords))
        return exit;
    const QString cmd = QStringLiteral("regs");
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error)) return usageError(cmd, error);
    TRegsJob job;
    if (!readRegsJob(p, job, &error)) return usageError(cmd, error);
    long long interval = 0;
    // Checked for read and write as well, though only watch uses it. The upper limit of one hour
    // also keeps the wait within an int further down.
    if (!readNumber(p, QStringLiteral("interval"), 50, 3600000, &interval, &error)) return usageError(cmd, error);

    TCliSession session(o);
    // The session wants a map even here, where the addresses come from the job, so kind 13 is used
    // when none is given and --kind stays optional.
    session.buildMap(o.kind == 0 ? 13 : o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    if (job.action == QLatin1String("write")) return writeRegValues(session, job);
    // One list serves all rounds. It is printed only after ExitDone, so what a failed round leaves
    // in it never reaches the output.
    QList<TRegValue> values;
    if (job.action == QLatin1String("read")) {
        const int rc = readRegValues(session, job, &values);
        if (rc == ExitDone) printRegValues(job, values, false, false);
        return rc;
    }
    int reads = 0, failed = 0;
    bool header = true;
    // A failed round doesn't end the watch: a controller that is away for a while is picked up
    // again when it answers.
    while (!interrupted()) {
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        const int rc = readRegValues(session, job, &values);
        // A read cut short by Ctrl+C is left out of both counts, otherwise stopping the watch
        // could itself turn the exit code into a failure.
        if (rc != ExitDone && interrupted()) break;
        ++reads;
        if (session.portLost()) {
            cliSay(resStr(QStringLiteral("resCliPortLost")).arg(o.port));
            // The current round is in reads but not yet in failed, hence the + 1: losing the port
            // in round 5 after one earlier failure reports 5 and 2.
            cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed + 1));
            return ExitUnavailable;
        }
        if (rc != ExitDone) {
            ++failed;
        } else {
            printRegValues(job, values, true, header);
            // Cleared only after a round was printed, so a failed first round doesn't cost the
            // output its header.
            header = false;
        }
        // The interval runs from start to start: at 1000 ms, a read of 300 ms leaves 700 to wait.
        // A read of 1200 ms leaves -200, and the next one begins at once.
        const qint64 left = interval - (QDateTime::currentMSecsSinceEpoch() - started);
        // The condition is never true, so this is a plain pause for the time left, not a wait for
        // an event.
        if (left > 0) session.waitFor([] { return false; }, int(left));
    }
    cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed));
    // One failed round is enough for ExitNoAnswer, even if all later ones succeeded.
    return failed > 0 ? ExitNoAnswer : ExitDone;
}
