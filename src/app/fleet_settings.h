#pragma once
#include <QList>
#include <QString>

#include "fleet/fleet_marks.h"
#include "fleet/fleet_target.h"

class TFleet;
class TFoundDevicesModel;
class TMainController;

// Cfg.ini [Fleet]: the polling interval, the answer time-out, the
// controllers added by hand ("ip:port:address;..."), and per controller its
// group and alarm inputs (Groups, AlarmInputs). Written whenever one of
// them changes, so a crash loses nothing; the rest of the file stays as it is.
struct TFleetSettings {
    int intervalMs = 1000;
    int timeoutMs = 1000;
    QList<TFleetTarget> manual;
    TFleetMarks marks;  // groups and alarm inputs per controller

    static TFleetSettings fromFile(const QString &cfgIniPath);
    // Empty on success, else why the file could not be written.
    QString saveToFile(const QString &cfgIniPath) const;
    static TFleetSettings load();
    QString save() const;

    void applyTo(TFleet &fleet) const;
    static TFleetSettings of(const TFleet &fleet);
};

// The controllers of the last search, at the TCP server port.
QList<TFleetTarget> fleetTargetsOfSearch(const TFoundDevicesModel &found, quint16 tcpServerPort);

// Opens a controller of the fleet in the main window as if it had been picked
// from the search list: network mode, the TCP server port of the controller,
// its row in the found devices (added when it came by hand), then the pick.
void openFleetTargetInMain(TMainController &main, const TFleetTarget &target, const QString &name);
