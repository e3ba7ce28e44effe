#pragma once
#include <QList>
#include <QString>

#include "base/log_model.h"

// One line of a log model: its text and its kind (a TeLineType, or the head kind).
struct LogLine {
    QString text;
    int kind;
};

inline QList<LogLine> logLines(const TLogModel &log) {
    QList<LogLine> out;
    // One entry per appended text, however many rows its line breaks gave it.
    for (int i = 0; i < log.lineCount(); ++i)
        if (!log.continuesEntry(i)) out << LogLine{log.entryText(i), log.lineStyle(i).kind};
    return out;
}

// Message lines (heads left out) of `kind` whose text is `text`.
inline int countMessages(const TLogModel &log, int kind, const QString &text) {
    int n = 0;
    for (const LogLine &l : logLines(log))
        if (l.kind == kind && l.text == text) ++n;
    return n;
}

// Message lines (heads left out) of `kind` whose text begins with `prefix`.
inline int countMessagesStartingWith(const TLogModel &log, int kind, const QString &prefix) {
    int n = 0;
    for (const LogLine &l : logLines(log))
        if (l.kind == kind && l.text.startsWith(prefix)) ++n;
    return n;
}
