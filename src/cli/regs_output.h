#pragma once
#include <QList>

#include "cli/regs_job.h"

// The values read on stdout: text (an address and value a line), one JSON
// object, or CSV; with `watch` a line a round with its time, the CSV's
// header before the first (`header`).
void printRegValues(const TRegsJob &job, const QList<TRegValue> &values, bool watch, bool header);
