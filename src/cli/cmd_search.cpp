/*
 * Finds controllers and prints each one as soon as it is known. runSearch parses the options and
 * then takes one of two roads: with --net it hands over to searchNetwork, which broadcasts a word
 * by UDP and listens for a fixed time; otherwise it opens a serial session and lets the device
 * road walk an address range. Both roads send results through TFoundPrinter, so stdout has the
 * same three formats, while warnings and the "none found" text go through cliSay. In both, an
 * index of what has been printed lets a polling lambda run repeatedly without repeating a line.
 */
#include <QCommandLineParser>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "base/log_model.h"
#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/read_report.h"
#include "discovery/udp_svr.h"
#include "discovery/udp_trx.h"
#include "registers/device_road.h"
#include "registers/search_results.h"

namespace {

// One controller found, as text, a JSON object a line, or a CSV row under
// its header (said before the first).
class TFoundPrinter {
public:
    // The CSV header goes out here, so a CSV run that finds nothing still yields its header line.
    // The keys must stand in the same order as the values later given to print().
    TFoundPrinter(const QString &format, const QStringList &keys) : m_format(format), m_keys(keys) {
        if (m_format == QLatin1String("csv")) {
            cliOut() << keys.join(QLatin1Char(',')) << '\n';
            cliOut().flush();
        }
    }
    // values are matched to m_keys by position; text is the ready-made line for the plain format,
    // used when neither JSON nor CSV was chosen.
    void print(const QStringList &values, const QString &text) {
        if (m_format == QLatin1String("json")) {
            QJsonObject o;
            // Every value goes in as a JSON string, the address too: 5 becomes "address":"5".
            // QJsonObject sorts its keys, so their order in the output does not follow m_keys. A
            // missing value becomes an empty string rather than an index error.
            for (int i = 0; i < m_keys.size(); ++i) o.insert(m_keys[i], values.value(i));
            cliOut() << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
        } else if (m_format == QLatin1String("csv")) {
            QStringList f;
            for (const QString &v : values) f << csvField(v);
            cliOut() << f.join(QLatin1Char(',')) << '\n';
        } else {
            cliOut() << text << '\n';
        }
        // Flushed per controller, so a program reading through a pipe sees each one during the
        // search and not at its end.
        cliOut().flush();
    }

private:
    QString m_format;
    QStringList m_keys;
};

// The UDP search: the search word broadcast from every local address, the
// answers for `waitMs`; one line per controller as it answers.
int searchNetwork(const QString &word, quint16 port, int waitMs, bool verbose, const QString &format) {
    // The log, the parameters and the new-device callback are all in place before Search(), so
    // that what the search logs or finds at once is already caught.
    TLogModel log;
    TUdpTrx trx;
    trx.CreatLogCtrl(&log);
    TrUdpTrxParam param{word, port, port};
    trx.SetTrxParam(&param);
    int found = 0;
    TFoundPrinter printer(format, {QStringLiteral("ip"), QStringLiteral("mac"), QStringLiteral("address"), QStringLiteral("name")});
    trx.RegisterOnNewDev(&trx, [&found, &printer](TDevice *d) {
        ++found;
        // The four-argument arg() replaces all places in one pass, so a device name that itself
        // contains "%1" is printed as it is.
        printer.print({d->DsIp(), d->DsMac(), d->DsVer(), d->DsName()},
                      QStringLiteral("%1  mac %2  address %3  %4").arg(d->DsIp(), d->DsMac(), d->DsVer(), d->DsName()));
    });
    int printed = 0;
    QString warning;
    // Says the log rows added since the last call. Rows that continue an entry are skipped because
    // the entry's text is taken at its first row. Warnings are said in any case, other entries
    // only when verbose, and the last warning is kept for the check after Search().
    const auto drain = [&] {
        for (; printed < log.lineCount(); ++printed) {
            if (log.continuesEntry(printed)) continue;
            const int kind = log.lineStyle(printed).kind;
            if (kind == ltWarn) warning = log.entryText(printed);
            if (kind == ltWarn || verbose) cliSay(log.entryText(printed));
        }
    };
    trx.Search();
    drain();
    // An inactive server after Search() means no answer can arrive, so the wait is skipped. The
    // general text is said only when drain() has not already said a warning that explains it.
    if (!trx.UdpSvr()->Active()) {
        if (warning.isEmpty()) cliSay(resStr(QStringLiteral("resCliNetUnavailable")).arg(port));
        return ExitUnavailable;
    }
    QEventLoop loop;
    QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
    QTimer look;
    // Every 20 ms the new log rows are said and the interrupt flag is looked at; the signal itself
    // does not end this loop. An interrupted search is judged like a finished one, by whether
    // anything was found.
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        drain();
        if (interrupted()) loop.quit();
    });
    look.start(20);
    loop.exec();
    // Picks up entries logged between the last tick and the end of the loop.
    drain();
    if (found == 0) {
        cliSay(resStr(QStringLiteral("resCliSearchNone")));
        return ExitNoAnswer;
    }
    return ExitDone;
}

}  // namespace

int runSearch(const QStringList &args) {
    QCommandLineParser p;
    // No --address option: a search covers a range of addresses, given by --from and --to.
    addLineOptions(p, false);
    const auto opt = [&p](const QString &name, const QString &text, const QString &value = {}, const QString &def = {}) {
        p.addOption(QCommandLineOption(name, text, value, def));
    };
    opt(QStringLiteral("net"), QStringLiteral("Search the network by UDP broadcast instead of a serial line."));
    opt(QStringLiteral("search-port"), QStringLiteral("UDP search port (default 48899)."), QStringLiteral("N"), QStringLiteral("48899"));
    opt(QStringLiteral("search-word"), QStringLiteral("Search word (default NET-IO)."), QStringLiteral("W"), TUdpTrx::DefaultSearchWord());
    opt(QStringLiteral("wait"), QStringLiteral("Milliseconds answers are waited for on the network (default 2000)."), QStringLiteral("MS"), QStringLiteral("2000"));
    opt(QStringLiteral("from"), QStringLiteral("First address searched on a serial line (default 1)."), QStringLiteral("N"), QStringLiteral("1"));
    opt(QStringLiteral("to"), QStringLiteral("Last address searched on a serial line (default 253)."), QStringLiteral("N"), QStringLiteral("253"));
    opt(QStringLiteral("json"), QStringLiteral("One JSON object a line per controller found."));
    opt(QStringLiteral("csv"), QStringLiteral("CSV with a header line."));
    int exit = ExitDone;
    if (!parseCommand(p, QStringLiteral("search"),
                      QStringLiteral("Finds controllers: every address of a serial line (--port), or the network\n"
                                     "by UDP broadcast (--net). One line per controller found."),
                      args, &exit))
        return exit;
    // JSON wins when both --json and --csv are given; an empty format means plain text.
    const QString format = p.isSet(QStringLiteral("json")) ? QStringLiteral("json") : p.isSet(QStringLiteral("csv")) ? QStringLiteral("csv") : QString();
    QString error;
    long long n = 0;
    // Handled before the line options are read, so --net needs no --port and a wrong serial
    // setting is not complained of.
    if (p.isSet(QStringLiteral("net"))) {
        long long wait = 0;
        // Both numbers are checked before the casts below, so the port fits quint16 and the wait
        // fits int.
        if (!readNumber(p, QStringLiteral("search-port"), 1, 65535, &n, &error) ||
            !readNumber(p, QStringLiteral("wait"), 100, 600000, &wait, &error))
            return usageError(QStringLiteral("search"), error);
        if (p.value(QStringLiteral("search-word")).isEmpty())
            return usageError(QStringLiteral("search"), QStringLiteral("--search-word must not be empty"));
        return searchNetwork(p.value(QStringLiteral("search-word")), quint16(n), int(wait), p.isSet(QStringLiteral("v")), format);
    }
    TLineOptions o;
    if (!readLineOptions(p, o, &error, false)) return usageError(QStringLiteral("search"), error);
    // Reading the line options accepts --host, but this road searches a serial line only, so a
    // host is turned away with a hint to --net.
    if (o.network()) return usageError(QStringLiteral("search"), QStringLiteral("the network is searched with --net"));
    long long from = 0, to = 0;
    // The value read for --from is the lower limit for --to, so the order of the two reads
    // matters. With --from 10 --to 5 the second read fails and its message names the range 10 to
    // 253.
    if (!readNumber(p, QStringLiteral("from"), 1, 253, &from, &error) || !readNumber(p, QStringLiteral("to"), from, 253, &to, &error))
        return usageError(QStringLiteral("search"), error);

    TCliSession session(o);
    session.buildMap(o.kind ? o.kind : 0, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    TDeviceRoad &road = session.road();
    const TSearchResultsModel &results = road.searchResults();
    int printed = 0;
    TFoundPrinter printer(format, {QStringLiteral("address"), QStringLiteral("name")});
    // Prints the rows added since the last call. It relies on the result list only growing while
    // the search runs, since printed is an index into it.
    const auto show = [&] {
        for (; printed < results.rows().size(); ++printed) {
            const TSearchResultsModel::TRow &row = results.rows().at(printed);
            printer.print({QString::number(row.DevID), row.DevName}, QStringLiteral("%1  %2").arg(QString::number(row.DevID), row.DevName));
        }
    };
    road.ActionUartSearch(quint16(from), quint16(to));
    // The condition also does the printing, so controllers appear during the wait. The limit is
    // one day, 86,400,000 ms, which still fits an int.
    session.waitFor([&] {
        show();
        return !road.searchRunning();
    }, 24 * 3600 * 1000);
    // The wait can end with the search still running, so the search is stopped before the last
    // answers are gathered.
    if (road.searchRunning()) road.ActionUartStop();
    // The last address's answer comes after its request left.
    session.waitFor([] { return false; }, 300);
    show();
    if (results.rows().isEmpty()) {
        cliSay(resStr(QStringLiteral("resCliSearchNone")));
        return ExitNoAnswer;
    }
    return ExitDone;
}
