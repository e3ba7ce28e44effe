#pragma once
#include <QString>

class TLogModel;

// Writes every line of the log (head lines included) to `path` as UTF-8
// text, one line per row, each ended by a line feed; the file is replaced
// whole or not at all. Empty on success, else why it failed.
QString saveLogText(const TLogModel &model, const QString &path);
