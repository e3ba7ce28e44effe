#include "app/app_paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString TAppPaths::chooseDir(const QString &exeDir, const QString &fallback) {
    const QFileInfo info(exeDir);
    if (!exeDir.isEmpty() && info.isDir() && info.isWritable()) return exeDir;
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
