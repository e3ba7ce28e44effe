#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include "registers/point_states.h"

class TFleet;

// The fleet's CSV files: UTF-8 with a byte-order mark (spreadsheets then read
// the names right), times in ISO 8601 with milliseconds and the zone.
namespace FleetCsv {

// "2026-12-15T18:30:00.123+01:00"
QString isoTime(qint64 msSinceEpoch);
// One line: fields quoted where they hold a comma, a quote or a line break.
QByteArray line(const QStringList &fields);

// The table as it stands, one line per controller of `rows` in that order
// (all, in the fleet's order, when empty). A reading that is not fresh says
// so in its state column: an off-line controller's last values are stale.
QByteArray snapshot(const TFleet &fleet, qint64 nowMs, const QList<int> &rows = {});
// Empty on success, else why the file could not be written.
QString saveSnapshot(const TFleet &fleet, qint64 nowMs, const QString &path, const QList<int> &rows = {});
// "fresh", "stale", "refused", "unanswered", "not_read".
QString stateName(TReadState state);

}  // namespace FleetCsv

// Every change of a DI or DO state, appended as it is seen while recording.
class TFleetEventLog {
public:
    ~TFleetEventLog();
    // Starts a file (header written when it is new or empty); empty on
    // success, else why not.
    QString open(const QString &path);
    void close();
    bool isOpen() const { return m_file.isOpen(); }
    QString fileName() const { return m_file.fileName(); }

    // What a row of the log says happened.
    enum TEvent {
        InputChanged,     // a DI changed, seen in a read
        OutputChanged,    // a DO changed, seen in a read: switched from elsewhere
        OutputWritten,    // the fleet's own write, confirmed by the controller
        WentOnline,
        WentOffline,
    };
    // False when the line could not be written (the log is then closed).
    // `n` is the point (0 for the on-line and off-line rows).
    bool record(qint64 ms, const QString &name, const QString &ip, int address, TEvent event, int n, bool on,
                const QString &reason = QString());

private:
    QFile m_file;
};
