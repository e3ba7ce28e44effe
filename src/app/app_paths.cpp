/*
 * Decides which folder holds the settings files and builds their paths. Each path function calls
 * configDir afresh, so the environment variable is read and the folder created, if need be, every
 * time.
 */
#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

bool TAppPaths::isSystemFolder(const QString &dir) {
    // Resolves symbolic links, so a /bin that links to /usr/bin is still recognised. A folder that
    // does not exist gives an empty path and counts as no system folder.
    const QString path = QFileInfo(dir).canonicalFilePath();
    // The added slash keeps /library from matching /lib.
    for (const char *system : {"/bin", "/sbin", "/usr", "/lib"})
        if (path == QLatin1String(system) || path.startsWith(QLatin1String(system) + u'/')) return true;
    return false;
}

QString TAppPaths::chooseDir(const QString &exeDir, const QString &fallback) {
    const QFileInfo info(exeDir);
    // The package's folders belong to the package manager: root may write
    // /usr/bin, but files left there belong to no package and outlive a purge.
    if (!exeDir.isEmpty() && info.isDir() && info.isWritable() && !isSystemFolder(exeDir)) return exeDir;
    return fallback;
}

QString TAppPaths::configDir() {
    QString dir = qEnvironmentVariable("ZEQIO_CONFIG_DIR");
    if (dir.isEmpty()) {
        dir = chooseDir(QCoreApplication::applicationDirPath(),
                        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
    }
    if (!dir.isEmpty()) QDir().mkpath(dir);
    return dir;
}

QString TAppPaths::cfgIniPath() { return QDir(configDir()).filePath(QStringLiteral("Cfg.ini")); }

QString TAppPaths::languageIniPath() { return QDir(configDir()).filePath(QStringLiteral("Language.ini")); }

QString TAppPaths::propertyStorePath() { return QDir(configDir()).filePath(QStringLiteral("ZeqIO")); }
