/*
 * Hands the file to a python3 child that parses it and prints the rows as JSON, then turns that
 * JSON into string lists.
 */
#include "support/csv_table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QList<QStringList> csvTable(const QString &path) {
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline='')))\n"
                                 "print(json.dumps(rows))"),
                  path});
    // A missing python3, a run over 20 seconds, a crash and a non-zero exit, as for an unreadable
    // file, all give an empty table.
    if (!python.waitForFinished(20000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    QList<QStringList> rows;
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList cells;
        for (const QJsonValue &cell : row.toArray()) cells << cell.toString();
        rows << cells;
    }
    return rows;
}
