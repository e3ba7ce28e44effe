#pragma once
#include <QString>
#include <QStringList>

#include "control/profile_file.h"

class TParamGridModel;
class TParamGridRow;

// The row a name on the command line means: the register map's name
// (cxMultiEditorRowDevname) or the same without its "cxMultiEditorRow"
// prefix (Devname), letter case ignored; only rows the kind has.
TParamGridRow *rowByName(const TParamGridModel &grid, const QString &name);

// NAME=VALUE words as a profile of the kind: a row of several cells takes
// its values separated by commas (485Param=9600,NONE,8,1). False with
// `error` naming the first word that is no assignment, no row of the kind,
// or has the wrong number of values.
bool assignmentsToProfile(const QStringList &words, const TParamGridModel &grid, int kind, TParamProfile &profile,
                          QString *error);
