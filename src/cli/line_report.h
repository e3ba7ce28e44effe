#pragma once
#include <QString>

// One controller of a production-line run, as its report row has it.
struct TLineRecord {
    QString time;  // ISO 8601, local time
    QString port;
    QString kind;
    QString deviceName;
    QString softwareVersion;
    QString hardwareVersion;
    QString identity;  // MAC or IMEI where the controller has one
    int address = 0;   // the address given; 0 when none was
    bool done = false;
    QString reason;    // why it failed
};

// The report file: a CSV with a header, one row appended per controller and
// written through at once, so a run cut short keeps every row it reported.
class TLineReport {
public:
    static QString header();
    static QString row(const TLineRecord &r);
    // Appends the row (and the header to a new or empty file). False with
    // `error` when the file cannot be written.
    static bool append(const QString &path, const TLineRecord &r, QString *error);
};
