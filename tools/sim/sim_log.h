#pragma once
#include <QByteArray>
#include <QString>

// Diagnostics on stderr. Traffic lines appear only with -v; notes always.
namespace simlog {
void setVerbose(bool on);
bool verbose();
// "serial <- 01 03 00 00 00 01 84 0A"
void traffic(const QString &channel, const char *direction, const QByteArray &bytes);
void note(const QString &text);
// A line only with -v.
void detail(const QString &text);
QString hex(const QByteArray &bytes);
}  // namespace simlog
