#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

// A save killed between writing its temporary file and renaming it leaves
// "Cfg.ini.AbC123" and the like beside the settings. Those older than
// `minAgeSeconds` are removed at start; younger ones may belong to another
// instance saving right now. Returns the names removed.
QStringList removeStaleSaveFiles(const QString &dir, const QDateTime &now = QDateTime::currentDateTimeUtc(),
                                 int minAgeSeconds = 600);
