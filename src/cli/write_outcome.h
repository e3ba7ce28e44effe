#pragma once
#include <QStringList>

#include "control/profile_writer.h"

// The exit code of a write's summary, its messages said on the way: done when
// every row was echoed; refused when the encoder or the controller refused
// one; no answer when one went unanswered.
int sayWriteSummary(const TProfileWriteSummary &summary, const QList<TProfileWriter::TItem> &items);
