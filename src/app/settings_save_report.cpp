/*
 * Collects failed settings saves in one process-wide list and words them twice: add() returns a
 * line for the log at once, exitMessage() sums up the list at the end. Reading the message leaves
 * the list as it is.
 */
#include "app/settings_save_report.h"

#include <QDir>
#include <QFileInfo>

#include "base/resource_strings.h"

TSettingsSaveReport &TSettingsSaveReport::instance() {
    static TSettingsSaveReport report;
    return report;
}

QString TSettingsSaveReport::add(const QString &path, const QString &reason) {
    m_failures.append({path, reason});
    return resStr(QStringLiteral("resSettingsNotSaved")).arg(QDir::toNativeSeparators(path), reason);
}

QString TSettingsSaveReport::exitMessage() const {
    if (m_failures.isEmpty()) return {};
    QStringList folders;
    QStringList lines;
    for (const Failure &f : m_failures) {
        const QFileInfo info(f.path);
        const QString folder = QDir::toNativeSeparators(info.absolutePath());
        // Two files failing in one folder name it once, and a file failing twice for the same
        // reason gets one line.
        if (!folders.contains(folder)) folders.append(folder);
        const QString line = info.fileName() + QStringLiteral(": ") + f.reason;
        if (!lines.contains(line)) lines.append(line);
    }
    return resStr(QStringLiteral("resSettingsNotSavedExit")).arg(folders.join(QStringLiteral(", ")), lines.join(u'\n'));
}

QString TSettingsSaveReport::title() { return resStr(QStringLiteral("resSettingsNotSavedTitle")); }
