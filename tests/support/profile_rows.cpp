/*
 * Reads the JSON profile whole, swaps the values of the matching rows and writes the file anew.
 */
#include "support/profile_rows.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool setProfileRow(const QString &path, const QString &row, const QStringList &values) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    f.close();
    QJsonArray rows = doc.value(QStringLiteral("rows")).toArray();
    for (int i = 0; i < rows.size(); ++i) {
        // toObject() gives a copy, so the changed row has to be put back into the array, as the
        // array into the document.
        QJsonObject r = rows[i].toObject();
        if (r.value(QStringLiteral("row")).toString() == row) r.insert(QStringLiteral("values"), QJsonArray::fromStringList(values));
        rows[i] = r;
    }
    doc.insert(QStringLiteral("rows"), rows);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(QJsonDocument(doc).toJson()) > 0;
}
