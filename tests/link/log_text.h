#pragma once
#include <QStringList>

#include "base/log_model.h"

// The message lines of one line type in a log model, heads left out.
inline QStringList messages(const TLogModel &log, int kind) {
    QStringList out;
    for (int i = 0; i < log.lineCount(); ++i)
        if (log.lineStyle(i).kind == kind && !log.continuesEntry(i)) out << log.entryText(i);
    return out;
}

// Every line (heads included), for failure output.
inline QString dump(const TLogModel &log) {
    QStringList out;
    for (int i = 0; i < log.lineCount(); ++i) out << log.lineText(i);
    return out.join(QLatin1Char('\n'));
}
