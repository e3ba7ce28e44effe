#pragma once
#include <QList>

#include "cli/regs_job.h"

class TCliSession;

// The job's values read from the controller, in as few requests as fit; an
// exit code, the reason said.
int readRegValues(TCliSession &s, const TRegsJob &job, QList<TRegValue> *out);
// The job's values written: consecutive ones in one request from the start,
// one request a value with -a; each echo checked. An exit code.
int writeRegValues(TCliSession &s, const TRegsJob &job);
