#pragma once
#include <QIcon>
#include <QString>

// The flag picture of a language-menu entry by its resource name ("_2052"),
// or a null icon when the tool carries none for that locale.
QString flagResourcePath(const QString &flagName);
QIcon flagIcon(const QString &flagName);
