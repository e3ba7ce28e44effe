#include "app/stale_save_files.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

QStringList removeStaleSaveFiles(const QString &dir, const QDateTime &now, int minAgeSeconds) {
    // The temporary name of a whole-file save: the file's name, a dot and six
    // letters or digits.
    static const QRegularExpression temp(QStringLiteral("^(Cfg\\.ini|Language\\.ini|ZeqIO)\\.[A-Za-z0-9]{6}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList removed;
    if (dir.isEmpty()) return removed;
    const QFileInfoList entries = QDir(dir).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &info : entries) {
        if (!temp.match(info.fileName()).hasMatch()) continue;
        if (info.lastModified().secsTo(now) < minAgeSeconds) continue;
        if (QFile::remove(info.absoluteFilePath())) removed.append(info.fileName());
    }
    return removed;
}
