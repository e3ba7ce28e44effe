#pragma once
#include <QString>
#include <QStringList>

// Gives a row of a saved profile file other values (a line's own name for
// the controllers it programs, say). False when the file cannot be read or
// written back.
bool setProfileRow(const QString &path, const QString &row, const QStringList &values);
