/*
 * Listens passively on a serial bus and prints what passes. A TMonitorSession signals each
 * exchange it finds; the slot set in runMonitor turns it into one line of text, JSON or CSV and
 * flushes it. An event loop keeps this going until Ctrl+C, the --for limit or a port failure,
 * after which the session is stopped and the statistics per address are printed. The exit code
 * tells a lost port from a silent bus and from a normal end.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/line_options.h"
#include "fleet/fleet_csv.h"
#include "link/modbus_frame.h"
#include "link/port_holder.h"
#include "monitor/bus_clock.h"
#include "monitor/monitor_session.h"

namespace {

QString hex(const QByteArray &b) { return BufToHexStr(b).trimmed(); }

// The words come out in the order of this table, not in the order the flags were raised: a CRC
// error with a short gap gives ["crc", "short-gap"]. An exchange without flags gives an empty
// list, so the JSON key is still there.
QStringList flagWords(const TBusExchange &r) {
    static const QList<QPair<TBusExchange::TFlag, const char *>> words{
        {TBusExchange::FlagException, "exception"}, {TBusExchange::FlagCrcError, "crc"},
        {TBusExchange::FlagNoAnswer, "no-answer"},  {TBusExchange::FlagShortGap, "short-gap"},
        {TBusExchange::FlagForeign, "foreign"},     {TBusExchange::FlagOverlap, "overlap"},
        {TBusExchange::FlagNoRequest, "no-request"}, {TBusExchange::FlagNoise, "noise"},
        {TBusExchange::FlagBroadcast, "broadcast"}};
    QStringList out;
    for (const auto &[flag, word] : words)
        if (r.has(flag)) out << QString::fromLatin1(word);
    return out;
}

// Registers as first-last, both ends included: start 100 with count 3 gives "100-102", and a count
// of 1 gives just "100". Kinds other than Exchange carry no range here and give an empty field.
QString range(const TBusExchange &r) {
    if (r.kind != TBusExchange::Exchange) return QString();
    return r.count > 1 ? QStringLiteral("%1-%2").arg(r.start).arg(r.start + r.count - 1) : QString::number(r.start);
}

// Microseconds shown as milliseconds with one decimal, 3400 becoming "3.4". A negative turnaround
// means there is none to show, which must stay distinct from a real zero.
QString turnaround(const TBusExchange &r) {
    return r.turnaroundUs() >= 0 ? QString::number(r.turnaroundUs() / 1000.0, 'f', 1) : QString();
}

// One exchange as a line: text, a JSON object, or CSV fields.
QString exchangeLine(const TBusExchange &r, const QString &format, const TExchangeDescriber &describer, int kind) {
    // Noise has no address or function to report, so those fields are blank in CSV and their keys
    // are absent in JSON.
    const bool frame = r.kind != TBusExchange::Noise;
    if (format == QLatin1String("json")) {
        QJsonObject o{{QStringLiteral("time"), isoTimeUs(r.requestUs)},
                      {QStringLiteral("request"), hex(r.request)},
                      {QStringLiteral("answer"), hex(r.answer)},
                      {QStringLiteral("flags"), QJsonArray::fromStringList(flagWords(r))}};
        if (frame) {
            o.insert(QStringLiteral("address"), r.address);
            o.insert(QStringLiteral("function"), r.function);
        }
        if (r.kind == TBusExchange::Exchange) {
            o.insert(QStringLiteral("start"), r.start);
            o.insert(QStringLiteral("count"), r.count);
        }
        // The key is left out when there is no turnaround, so a consumer has to test for it; 1500
        // us is written as 1.5, without the rounding that the text and CSV forms apply.
        if (r.turnaroundUs() >= 0) o.insert(QStringLiteral("turnaroundMs"), r.turnaroundUs() / 1000.0);
        if (r.has(TBusExchange::FlagException)) o.insert(QStringLiteral("exception"), r.exceptionCode);
        QJsonArray rows;
        for (const auto &v : describer.rows(r, kind))
            rows.append(QJsonObject{{QStringLiteral("caption"), v.caption}, {QStringLiteral("value"), v.value}});
        o.insert(QStringLiteral("rows"), rows);
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    }
    // These fields must keep the order of TExchangeModel's columns, because runMonitor prints that
    // model's column titles as the CSV header. Adding or moving a field here means doing the same
    // there.
    const QStringList fields{isoTimeUs(r.requestUs),
                             frame ? QString::number(r.address) : QString(),
                             frame ? TExchangeDescriber::functionName(r.function) : QString(),
                             range(r),
                             hex(r.request),
                             hex(r.answer),
                             frame ? describer.text(r, kind) : QString(),
                             turnaround(r),
                             TExchangeDescriber::flagsText(r)};
    // Empty fields are kept so that every value stays under its title. The trim takes off any line
    // end, since the caller writes its own.
    if (format == QLatin1String("csv")) return QString::fromUtf8(FleetCsv::line(fields)).trimmed();
    // For the terminal, empty fields are dropped and the rest close up, so a value's position in
    // the line is not fixed.
    QStringList shown;
    for (const QString &f : fields)
        if (!f.isEmpty()) shown << f;
    return shown.join(QStringLiteral("  "));
}

void sayStats(const TBusStats &stats) {
    // A negative time stands for no measurement and prints as "-"; 12.34 prints as "12.3".
    const auto ms = [](double v) { return v < 0 ? QStringLiteral("-") : QString::number(v, 'f', 1); };
    for (const TBusStats::TAddress &a : stats.addresses())
        cliSay(resStr(QStringLiteral("resMonStatsLine")).arg(a.address).arg(a.requests).arg(a.answers)
                   .arg(a.exceptions).arg(a.timeouts).arg(ms(a.medianMs), ms(a.p99Ms)));
}

}  // namespace

// The options are checked completely before the port is opened, so a usage error never touches the
// bus.
int runMonitor(const QStringList &args) {
    const QString name = QStringLiteral("monitor");
    QCommandLineParser p;
    addLineOptions(p, false, false);
    p.addOption(QCommandLineOption(QStringLiteral("kinds"), QStringLiteral("Product kind per address: 1=11,7=13 (others by --kind, else guessed from the answers)."), QStringLiteral("A=K,...")));
    p.addOption(QCommandLineOption(QStringLiteral("json"), QStringLiteral("One JSON object a line.")));
    p.addOption(QCommandLineOption(QStringLiteral("csv"), QStringLiteral("CSV with a header line.")));
    p.addOption(QCommandLineOption(QStringLiteral("for"), QStringLiteral("Listen this many seconds, then stop (default: until Ctrl+C)."), QStringLiteral("SECONDS")));
    int exit = ExitDone;
    if (!parseCommand(p, name, QStringLiteral("Listens to a bus another master drives, never sending a byte: one line per exchange\nas it happens, the statistics per address at the end (Ctrl+C or --for). Exit code 2 when nothing was heard."), args, &exit))
        return exit;
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error, false, false)) return usageError(name, error);
    long long seconds = 0;
    // The range is checked only when --for is given; otherwise seconds stays 0, which means no
    // time limit further down.
    if (p.isSet(QStringLiteral("for")) && !readNumber(p, QStringLiteral("for"), 1, 31 * 24 * 3600, &seconds, &error))
        return usageError(name, error);
    long long timeout = 0;
    if (!readNumber(p, QStringLiteral("timeout"), 10, 60000, &timeout, &error)) return usageError(name, error);

    TMonitorSession monitor;
    if (p.isSet(QStringLiteral("kinds"))) {
        // "1=11,7=13" assigns kind 11 to address 1 and kind 13 to address 7. When the list can't
        // be parsed, error holds the text that the message quotes.
        const auto kinds = TBusKinds::fromList(p.value(QStringLiteral("kinds")), &error);
        if (!kinds) return usageError(name, QStringLiteral("--kinds: \"%1\" is no ADDRESS=KIND (1-247 = 11..14)").arg(error));
        monitor.kinds() = *kinds;
    }
    // This has to follow the assignment above, which replaces the whole kinds object and would
    // take an earlier default with it.
    monitor.kinds().setDefaultKind(o.kind);
    monitor.setAnswerTimeoutMs(int(timeout));
    // Gives the session a sentence naming the program that has the port. An empty string means
    // there is nobody to blame: no holder was found, or the holder is this very process.
    monitor.port().setHolderLookup([](const QString &port) {
        const auto holder = serialPortHolder(port);
        if (!holder || holder->pid == QCoreApplication::applicationPid()) return QString();
        return resStr(QStringLiteral("resCliPortBusy"))
            .arg(port, holder->program.isEmpty() ? QStringLiteral("?") : holder->program).arg(holder->pid);
    });
    TrOpenCom line;
    line.sComName = o.port.toLocal8Bit();
    line.BaudRate = o.baud;
    line.Parity = o.parity;
    line.ByteSize = o.byteSize;
    line.StopBits = o.stopBits;
    if (!monitor.start(line)) {
        cliSay(monitor.errorText());
        return ExitUnavailable;
    }
    cliSay(resStr(QStringLiteral("resMonListening")).arg(o.port).arg(o.baud));

    // JSON wins when both switches are given; with neither, the empty format selects the plain
    // text line.
    const QString format = p.isSet(QStringLiteral("json")) ? QStringLiteral("json") : p.isSet(QStringLiteral("csv")) ? QStringLiteral("csv") : QString();
    if (format == QLatin1String("csv")) {
        QStringList head;
        for (int c = 0; c < TExchangeModel::ColumnCount; ++c) head << TExchangeModel::columnTitle(c);
        cliOut() << QString::fromUtf8(FleetCsv::line(head)).trimmed() << '\n';
        cliOut().flush();
    }
    // The table is the window's; the terminal prints each row as it comes.
    monitor.model().setMaxRows(10);
    TExchangeDescriber describer;
    // The kind is looked up anew for each exchange, so one that becomes known during the run
    // applies from then on. Flushing each line lets a program reading through a pipe see it at
    // once.
    QObject::connect(&monitor, &TMonitorSession::exchangeFound, [&](const TBusExchange &r) {
        cliOut() << exchangeLine(r, format, describer, monitor.kinds().kindOf(r.address)) << '\n';
        cliOut().flush();
    });
    QEventLoop loop;
    QString lost;
    // Only notes the reason and leaves the loop; the message waits until the session has been
    // stopped.
    QObject::connect(&monitor, &TMonitorSession::failed, &loop, [&](const QString &why) {
        lost = why;
        loop.quit();
    });
    QTimer watch;
    // An absolute end time, with -1 for no limit: --for 10 ends 10,000,000 us from now.
    const qint64 endUs = seconds > 0 ? busNowUs() + seconds * 1000000 : -1;
    QObject::connect(&watch, &QTimer::timeout, &loop, [&] {
        // Ctrl+C and the deadline are both noticed by polling, so the end can come about 50 ms
        // late.
        if (interrupted() || (endUs > 0 && busNowUs() >= endUs)) loop.quit();
    });
    watch.start(50);
    loop.exec();
    monitor.stop();
    if (!lost.isEmpty()) cliSay(resStr(QStringLiteral("resMonPortFailed")).arg(o.port, lost));
    sayStats(monitor.stats());
    // A lost port still gets its statistics printed, but its exit code takes precedence over the
    // check for silence below.
    if (!lost.isEmpty()) return ExitUnavailable;
    // Bytes are counted here, not exchanges: a bus that carried only noise was heard and ends with
    // ExitDone.
    if (monitor.capture().bytes == 0) {
        cliSay(resStr(QStringLiteral("resMonNothingHeard")).arg(o.port));
        return ExitNoAnswer;
    }
    return ExitDone;
}
