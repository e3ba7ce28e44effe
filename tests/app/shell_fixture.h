/*
 * Gives a test its own configuration folder and resets the shared settings, process state and
 * strings, so nothing carries over from an earlier test. The state is global to the process, so
 * two fixtures alive at once would overwrite each other's folder variable.
 */
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "app/ini_settings.h"
#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"

// A fresh start of the tool: an empty configuration folder (ZEQIO_CONFIG_DIR)
// and the process-wide values back at their first state.
struct ShellFixture {
    // Removed with its files after the destructor body has cleared the variable.
    QTemporaryDir dir;

    ShellFixture() {
        qputenv("ZEQIO_CONFIG_DIR", dir.path().toUtf8());
        qunsetenv("ZEQIO_DEFAULT_PORT");
        processState().reset();
        iniOpt() = TIniOpt();
        iniSys() = TIniSys();
        TResourceStrings &rs = TResourceStrings::instance();
        rs.resetAll();
        rs.setActiveLocale(0);
        setStreamSwitch(true);
    }
    ~ShellFixture() { qunsetenv("ZEQIO_CONFIG_DIR"); }

    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }
    QByteArray read(const QString &name) const {
        QFile f(path(name));
        // A file that cannot be opened reads as empty; exists() tells the two apart.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool write(const QString &name, const QByteArray &bytes) const {
        QFile f(path(name));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    bool exists(const QString &name) const { return QFile::exists(path(name)); }
};
