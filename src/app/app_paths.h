#pragma once
#include <QString>

// Where the files that live "next to the executable" go: Cfg.ini, Language.ini
// and the property store ZeqIO. An installed copy sits in a folder it cannot
// write, so it falls back to the user's configuration folder rather than lose
// its settings.
class TAppPaths {
public:
    // ZEQIO_CONFIG_DIR when set (tests point it at a temporary folder), else the
    // executable's folder when writable and not a system folder, else the
    // user's configuration folder.
    // The folder is created when missing.
    static QString configDir();
    static QString cfgIniPath();
    static QString languageIniPath();
    static QString propertyStorePath();

    // The rule without the environment: exeDir when writable and not a
    // system folder (/usr/..., /bin, ...), else fallback.
    static QString chooseDir(const QString &exeDir, const QString &fallback);
    static bool isSystemFolder(const QString &dir);
};
