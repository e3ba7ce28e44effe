/*
 * Prints one round of values to stdout as a compact JSON object, as CSV or as plain text,
 * whichever the job asks for. CSV and plain text share one text form of a value, while JSON keeps
 * numbers as numbers where it can. Nothing is remembered between calls, so the caller has to say
 * which watch round needs the CSV header.
 */
#include "cli/regs_output.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include "cli/cli_texts.h"
#include "cli/read_report.h"

namespace {

QString valueText(const TRegsJob &job, const TRegValue &v) { return formatRegValue(v.regs, job.format, job.lowWordFirst); }

QJsonValue valueJson(const TRegsJob &job, const TRegValue &v) {
    // JSON has no hex numbers, so hex goes out as a string, like text.
    if (job.format == TRegFormat::Hex || job.format == TRegFormat::Text) return valueText(job, v);
    return regValueNumber(v.regs, job.format, job.lowWordFirst);
}

// Local time to the millisecond, without a zone offset.
QString stamp() { return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); }

}  // namespace

void printRegValues(const TRegsJob &job, const QList<TRegValue> &values, bool watch, bool header) {
    QTextStream &out = cliOut();
    if (job.output == QLatin1String("json")) {
        QJsonArray list;
        for (const TRegValue &v : values) list.append(QJsonObject{{QStringLiteral("address"), v.address}, {QStringLiteral("value"), valueJson(job, v)}});
        QJsonObject o{{QStringLiteral("table"), regTableName(job.table)}, {QStringLiteral("format"), regFormatName(job.format)},
                      {QStringLiteral("base"), job.base}, {QStringLiteral("values"), list}};
        if (watch) o.insert(QStringLiteral("time"), stamp());
        out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    } else if (job.output == QLatin1String("csv")) {
        // A single read gives one row a value and prints its header whatever the header flag says.
        // A watch gives one column an address and one row a round.
        if (!watch) {
            out << "address,value\n";
            for (const TRegValue &v : values) out << v.address << ',' << csvField(valueText(job, v)) << '\n';
        } else {
            QStringList f{QStringLiteral("time")};
            if (header) {
                for (const TRegValue &v : values) f << QString::number(v.address);
                out << f.join(QLatin1Char(',')) << '\n';
                // The list that held the header line is reused for the data, so it must be emptied
                // first; otherwise the column names would be repeated in front of the values.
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
    // Pushes the round out at once, so a program reading from a pipe does not wait for a full
    // buffer during a watch.
    out.flush();
}

