/*
 * Builds the run's report as CSV text and adds one controller's row to the file per call, opening
 * the file anew each time.
 */
#include "cli/line_report.h"

#include <QFile>
#include <QStringList>

#include "cli/read_report.h"

QString TLineReport::header() {
    return QStringLiteral("time,port,kind,device,software,hardware,mac,address,result,reason");
}

QString TLineReport::row(const TLineRecord &r) {
    // The ten values must stay in the order of the ten names in header(), since nothing else ties
    // a value to its column.
    QStringList f{r.time, r.port, r.kind, r.deviceName, r.softwareVersion, r.hardwareVersion, r.identity,
                  r.address > 0 ? QString::number(r.address) : QString(),
                  r.done ? QStringLiteral("done") : QStringLiteral("failed"), r.reason};
    for (QString &s : f) s = csvField(s);
    return f.join(QLatin1Char(','));
}

bool TLineReport::append(const QString &path, const TLineRecord &r, QString *error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        *error = file.errorString();
        return false;
    }
    QByteArray bytes;
    // Size 0 covers a new file too, as opening it has just created it.
    if (file.size() == 0) bytes += header().toUtf8() + '\n';
    bytes += row(r).toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
