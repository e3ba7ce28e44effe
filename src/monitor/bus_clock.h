#pragma once
#include <QString>
#include <QtGlobal>

// Microseconds since the epoch, steady between calls: the wall clock read
// once, a monotonic clock after that, so turnarounds never jump with NTP.
qint64 busNowUs();

// "2026-12-19T18:54:14.123456+08:00": local time with its zone, to the microsecond.
QString isoTimeUs(qint64 us);
// The reverse of isoTimeUs (milliseconds, or none, also taken); -1 when it is none.
qint64 parseIsoTimeUs(const QString &text);
