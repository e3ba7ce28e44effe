/*
 * Maps a flag name to a PNG in the Qt resources and checks that it exists before loading it.
 */
#include "ui/flag_icons.h"

#include <QFile>

QString flagResourcePath(const QString &flagName) {
    return QStringLiteral(":/flags/") + flagName + QStringLiteral(".png");
}

QIcon flagIcon(const QString &flagName) {
    const QString path = flagResourcePath(flagName);
    return QFile::exists(path) ? QIcon(path) : QIcon();
}
