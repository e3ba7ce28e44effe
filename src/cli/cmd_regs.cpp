#include <QCommandLineParser>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "cli/interrupt_watch.h"
#include "cli/read_report.h"
#include "cli/register_values.h"

namespace {

// Registers (or bits) one request may carry, as the protocol allows.
constexpr int kMaxRegisters = 123;
constexpr int kMaxBits = 1968;

struct TRegsJob {
    QString action;
    TRegTable table = TRegTable::Holding;
    TRegFormat format = TRegFormat::Int16;
    bool lowWordFirst = false;
    int base = 0;
    QList<int> addresses;  // as given (base applied when sent), one value each
    int width = 1;         // registers one value takes
    bool listed = false;   // -a: each value at its own address
    QString output;        // "", "json" or "csv"
    QStringList values;    // to write
};

// One value read: its address as given and its registers (one bit as 0 or 1).
struct TRegValue {
    int address;
    QVector<quint16> regs;
};

QByteArray request(int unit, quint8 function, int first, int count) {
    QByteArray f;
    f.append(char(unit)).append(char(function));
    f.append(char(first >> 8)).append(char(first & 0xFF)).append(char(count >> 8)).append(char(count & 0xFF));
    return f;
}

// The table's registers of every value, read in as few requests as fit.
int readValues(TCliSession &s, const TRegsJob &job, QList<TRegValue> *out) {
    QList<int> regs;  // protocol addresses
    for (int a : job.addresses)
        for (int i = 0; i < job.width; ++i)
            if (!regs.contains(a - job.base + i)) regs << a - job.base + i;
    std::sort(regs.begin(), regs.end());
    QMap<int, quint16> got;
    const int limit = isBitTable(job.table) ? kMaxBits : kMaxRegisters;
    for (int i = 0; i < regs.size();) {
        int n = 1;
        while (i + n < regs.size() && regs[i + n] == regs[i] + n && n < limit) ++n;
        TrModbusRtuRcv answer;
        const int rc = s.exchange(request(s.options().address, readFunction(job.table), regs[i], n), &answer);
        if (rc == ExitRefused) cliSay(resStr(QStringLiteral("resCliRegsRefused")).arg(answer.exceptionCode).arg(regs[i] + job.base).arg(n));
        if (rc == ExitNoAnswer) cliSay(resStr(QStringLiteral("resCliNoAnswer")).arg(s.options().address).arg(s.options().where()));
        if (rc != ExitDone) return rc;
        const QByteArray &v = answer.Value;
        for (int k = 0; k < n; ++k) {
            if (isBitTable(job.table)) got[regs[i] + k] = (quint8(v.at(k / 8)) >> (k % 8)) & 1;
            else got[regs[i] + k] = quint16((quint8(v.at(2 * k)) << 8) | quint8(v.at(2 * k + 1)));
        }
        i += n;
    }
    out->clear();
    for (int a : job.addresses) {
        TRegValue value{a, {}};
        for (int i = 0; i < job.width; ++i) value.regs << got.value(a - job.base + i);
        out->append(value);
    }
    return ExitDone;
}

QString valueText(const TRegsJob &job, const TRegValue &v) { return formatRegValue(v.regs, job.format, job.lowWordFirst); }

QJsonValue valueJson(const TRegsJob &job, const TRegValue &v) {
    if (job.format == TRegFormat::Hex || job.format == TRegFormat::Text) return valueText(job, v);
    return regValueNumber(v.regs, job.format, job.lowWordFirst);
}

QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

void printValues(const TRegsJob &job, const QList<TRegValue> &values, bool watch, bool header) {
    QTextStream &out = cliOut();
    if (job.output == QLatin1String("json")) {
        QJsonArray list;
        for (const TRegValue &v : values) list.append(QJsonObject{{QStringLiteral("address"), v.address}, {QStringLiteral("value"), valueJson(job, v)}});
        QJsonObject o{{QStringLiteral("table"), regTableName(job.table)}, {QStringLiteral("format"), regFormatName(job.format)},
                      {QStringLiteral("base"), job.base}, {QStringLiteral("values"), list}};
        if (watch) o.insert(QStringLiteral("time"), stamp());
        out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    } else if (job.output == QLatin1String("csv")) {
        if (!watch) {
            out << "address,value\n";
            for (const TRegValue &v : values) out << v.address << ',' << csvField(valueText(job, v)) << '\n';
        } else {
            QStringList f{QStringLiteral("time")};
            if (header) {
                for (const TRegValue &v : values) f << QString::number(v.address);
                out << f.join(QLatin1Char(',')) << '\n';
                f = QStringList{};
            } else {
                f.clear();
            }
            f << stamp();
            for (const TRegValue &v : values) f << csvField(valueText(job, v));
            out << f.join(QLatin1Char(',')) << '\n';
        }
    } else if (watch) {
        QStringList f{stamp()};
        for (const TRegValue &v : values) f << QStringLiteral("%1=%2").arg(v.address).arg(valueText(job, v));
        out << f.join(QStringLiteral("  ")) << '\n';
    } else {
        for (const TRegValue &v : values) out << v.address << ": " << valueText(job, v) << '\n';
    }
    out.flush();
}

// The writes: consecutive values in one request from the start, or one
// request a value with -a; each echo checked.
int writeValues(TCliSession &s, const TRegsJob &job) {
    QString error;
    QList<QVector<quint16>> regs;
    for (const QString &text : job.values) {
        if (job.table == TRegTable::Coil) {
            const QString t = text.toLower();
            if (t != QLatin1String("1") && t != QLatin1String("0") && t != QLatin1String("on") && t != QLatin1String("off"))
                return usageError(QStringLiteral("regs"), QStringLiteral("a coil takes 1, 0, on or off, not \"%1\"").arg(text));
            regs << QVector<quint16>{quint16(t == QLatin1String("1") || t == QLatin1String("on"))};
        } else if (job.format == TRegFormat::Text) {
            regs << textRegisters(text, job.width);
        } else {
            const auto r = parseRegValue(text, job.format, job.lowWordFirst, &error);
            if (!r) {
                cliSay(error);
                return ExitRefused;
            }
            regs << *r;
        }
    }
    // Runs of values: each its own with -a, all together from the start otherwise.
    QList<QPair<int, QVector<quint16>>> runs;
    for (int i = 0; i < regs.size(); ++i) {
        if (job.listed || runs.isEmpty()) runs.append({job.addresses.value(i) - job.base, regs[i]});
        else runs.last().second += regs[i];
    }
    const bool bits = job.table == TRegTable::Coil;
    int done = 0;
    for (const auto &[first, words] : runs) {
        const int limit = bits ? kMaxBits : kMaxRegisters;
        for (int off = 0; off < words.size(); off += limit) {
            const QVector<quint16> part = words.mid(off, limit);
            const bool several = part.size() > 1;
            QByteArray f;
            f.append(char(s.options().address)).append(char(writeFunction(job.table, several)));
            const int at = first + off;
            f.append(char(at >> 8)).append(char(at & 0xFF));
            if (!several) {
                const quint16 v = bits ? (part[0] ? 0xFF00 : 0x0000) : part[0];
                f.append(char(v >> 8)).append(char(v & 0xFF));
            } else {
                f.append(char(part.size() >> 8)).append(char(part.size() & 0xFF));
                if (bits) {
                    QByteArray packed((part.size() + 7) / 8, '\0');
                    for (int k = 0; k < part.size(); ++k)
                        if (part[k]) packed[k / 8] = char(quint8(packed[k / 8]) | (1 << (k % 8)));
                    f.append(char(packed.size())).append(packed);
                } else {
                    f.append(char(2 * part.size()));
                    for (quint16 w : part) f.append(char(w >> 8)).append(char(w & 0xFF));
                }
            }
            TrModbusRtuRcv answer;
            const int rc = s.exchange(f, &answer);
            if (rc == ExitRefused) cliSay(resStr(QStringLiteral("resCliRegsRefused")).arg(answer.exceptionCode).arg(at + job.base).arg(part.size()));
            if (rc == ExitNoAnswer) cliSay(resStr(QStringLiteral("resCliNoAnswer")).arg(s.options().address).arg(s.options().where()));
            if (rc != ExitDone) return rc;
            done += int(part.size());
        }
    }
    cliSay(resStr(QStringLiteral("resCliRegsWritten")).arg(done));
    return ExitDone;
}

bool readJob(QCommandLineParser &p, TRegsJob &job, QString *error) {
    const QStringList pos = p.positionalArguments();
    job.action = pos.value(0);
    if (job.action != QLatin1String("read") && job.action != QLatin1String("write") && job.action != QLatin1String("watch")) {
        *error = QStringLiteral("give read, write or watch");
        return false;
    }
    job.values = pos.mid(1);
    if (job.action != QLatin1String("write") && !job.values.isEmpty()) {
        *error = QStringLiteral("unexpected \"%1\"").arg(job.values.first());
        return false;
    }
    const auto table = regTableFromName(p.value(QStringLiteral("type")));
    const auto format = regFormatFromName(p.value(QStringLiteral("format")));
    if (!table || !format) {
        *error = QStringLiteral("--type takes coil|input|holding|input-register, --format int16|uint16|int32|uint32|float32|hex|text");
        return false;
    }
    job.table = *table;
    job.format = *format;
    if (isBitTable(job.table) && job.format != TRegFormat::Int16 && job.format != TRegFormat::Uint16) {
        *error = QStringLiteral("coils and inputs are bits: --format does not apply");
        return false;
    }
    const QString order = p.value(QStringLiteral("word-order")).toLower();
    if (order != QLatin1String("big") && order != QLatin1String("little")) {
        *error = QStringLiteral("--word-order takes big (high word first) or little");
        return false;
    }
    job.lowWordFirst = order == QLatin1String("little");
    const auto base = parseRegNumber(p.value(QStringLiteral("base")), 0, 1);
    if (!base) {
        *error = QStringLiteral("--base takes 0 or 1");
        return false;
    }
    job.base = int(*base);
    if (job.action == QLatin1String("write") && (job.table == TRegTable::Input || job.table == TRegTable::InputRegister)) {
        *error = QStringLiteral("inputs and input registers cannot be written");
        return false;
    }
    if (job.action == QLatin1String("write") && job.values.isEmpty()) {
        *error = QStringLiteral("nothing to write");
        return false;
    }
    const int last = 65535 + job.base;
    const auto count = parseRegNumber(p.value(QStringLiteral("count")), 1, isBitTable(job.table) ? 65536 : 65536);
    if (!count) {
        *error = QStringLiteral("--count takes a whole number from 1 (0x hex too)");
        return false;
    }
    if (job.format == TRegFormat::Text) {
        // One text over --count registers; a text written takes what it needs when no count is given.
        job.width = p.isSet(QStringLiteral("count")) ? int(*count)
                    : job.action == QLatin1String("write") ? int((job.values.value(0).toUtf8().size() + 1) / 2)
                                                           : 1;
        if (job.width < 1) job.width = 1;
        if (job.values.size() > 1) {
            *error = QStringLiteral("--format text writes one text");
            return false;
        }
    } else {
        job.width = registersPerValue(job.format);
    }
    if (p.isSet(QStringLiteral("a"))) {
        if (p.isSet(QStringLiteral("start"))) {
            *error = QStringLiteral("give --start or -a, not both");
            return false;
        }
        const auto list = parseAddressList(p.value(QStringLiteral("a")), job.base, last, error);
        if (!list) return false;
        job.addresses = *list;
        job.listed = true;
        if (job.action == QLatin1String("write") && job.values.size() != job.addresses.size()) {
            *error = QStringLiteral("-a names %1 addresses for %2 values").arg(job.addresses.size()).arg(job.values.size());
            return false;
        }
    } else {
        if (!p.isSet(QStringLiteral("start"))) {
            *error = QStringLiteral("give --start or -a");
            return false;
        }
        const auto start = parseRegNumber(p.value(QStringLiteral("start")), job.base, last);
        if (!start) {
            *error = QStringLiteral("--start takes an address from %1 to %2 (0x hex too)").arg(job.base).arg(last);
            return false;
        }
        const int values = job.action == QLatin1String("write") ? int(job.values.size())
                           : job.format == TRegFormat::Text           ? 1
                                                                      : int(*count);
        for (int i = 0; i < values; ++i) job.addresses << int(*start) + i * job.width;
    }
    for (int a : job.addresses)
        if (a + job.width - 1 > last) {
            *error = QStringLiteral("address %1 and its %2 registers run past %3").arg(a).arg(job.width).arg(last);
            return false;
        }
    job.output = p.isSet(QStringLiteral("json")) ? QStringLiteral("json") : p.isSet(QStringLiteral("csv")) ? QStringLiteral("csv") : QString();
    return true;
}

}  // namespace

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
                      args, &exit))
        return exit;
    const QString cmd = QStringLiteral("regs");
    TLineOptions o;
    QString error;
    if (!readLineOptions(p, o, &error)) return usageError(cmd, error);
    TRegsJob job;
    if (!readJob(p, job, &error)) return usageError(cmd, error);
    long long interval = 0;
    if (!readNumber(p, QStringLiteral("interval"), 50, 3600000, &interval, &error)) return usageError(cmd, error);

    TCliSession session(o);
    session.buildMap(o.kind == 0 ? 13 : o.kind, o.analog);
    if (const int rc = session.open(); rc != ExitDone) return rc;
    if (job.action == QLatin1String("write")) return writeValues(session, job);
    QList<TRegValue> values;
    if (job.action == QLatin1String("read")) {
        const int rc = readValues(session, job, &values);
        if (rc == ExitDone) printValues(job, values, false, false);
        return rc;
    }
    int reads = 0, failed = 0;
    bool header = true;
    while (!interrupted()) {
        const qint64 started = QDateTime::currentMSecsSinceEpoch();
        const int rc = readValues(session, job, &values);
        if (rc != ExitDone && interrupted()) break;
        ++reads;
        if (session.portLost()) {
            cliSay(resStr(QStringLiteral("resCliPortLost")).arg(o.port));
            cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed + 1));
            return ExitUnavailable;
        }
        if (rc != ExitDone) {
            ++failed;
        } else {
            printValues(job, values, true, header);
            header = false;
        }
        const qint64 left = interval - (QDateTime::currentMSecsSinceEpoch() - started);
        if (left > 0) session.waitFor([] { return false; }, int(left));
    }
    cliSay(resStr(QStringLiteral("resCliWatchSummary")).arg(reads).arg(failed));
    return failed > 0 ? ExitNoAnswer : ExitDone;
}
