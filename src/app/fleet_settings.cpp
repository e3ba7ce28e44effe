/*
 * Carries the fleet's settings between the ini file, a plain struct and the running fleet, and
 * converts controllers between the fleet and the main window's search list. Loading goes from file
 * to struct to fleet, saving the opposite way. Both use the same key names, so a key renamed on
 * one side must be renamed on the other.
 */
#include "app/fleet_settings.h"

#include "app/app_paths.h"
#include "app/found_devices_model.h"
#include "app/ini_file.h"
#include "app/main_controller.h"
#include "app/network_mode.h"
#include "base/process_state.h"
#include "fleet/fleet.h"

namespace {
const QString kSection = QStringLiteral("Fleet");
}

TFleetSettings TFleetSettings::fromFile(const QString &cfgIniPath) {
    TFleetSettings s;
    const TIniFile ini(cfgIniPath);
    s.intervalMs = std::clamp(ini.readInteger(kSection, QStringLiteral("IntervalMs"), s.intervalMs), TFleet::MinIntervalMs,
                              TFleet::MaxIntervalMs);
    // A missing or non-numeric value falls back to the struct's default, and only then is the
    // range applied: "abc" gives 1000, while 10 is raised to 50.
    s.timeoutMs = std::clamp(ini.readInteger(kSection, QStringLiteral("TimeoutMs"), s.timeoutMs), 50, 60000);
    s.manual = fleetTargetsOfText(ini.readString(kSection, QStringLiteral("Controllers")));
    s.marks = TFleetMarks::fromText(ini.readString(kSection, QStringLiteral("Groups")),
                                    ini.readString(kSection, QStringLiteral("AlarmInputs")));
    return s;
}

QString TFleetSettings::saveToFile(const QString &cfgIniPath) const {
    TIniFile ini(cfgIniPath);
    ini.writeInteger(kSection, QStringLiteral("IntervalMs"), intervalMs);
    ini.writeInteger(kSection, QStringLiteral("TimeoutMs"), timeoutMs);
    ini.writeString(kSection, QStringLiteral("Controllers"), fleetTargetsText(manual));
    ini.writeString(kSection, QStringLiteral("Groups"), marks.groupsText());
    ini.writeString(kSection, QStringLiteral("AlarmInputs"), marks.alarmInputsText());
    QString error;
    return ini.updateFile(&error) ? QString() : error;
}

TFleetSettings TFleetSettings::load() { return fromFile(TAppPaths::cfgIniPath()); }

QString TFleetSettings::save() const { return saveToFile(TAppPaths::cfgIniPath()); }

void TFleetSettings::applyTo(TFleet &fleet) const {
    fleet.setIntervalMs(intervalMs);
    fleet.setTimeoutMs(timeoutMs);
    for (const TFleetTarget &t : manual) fleet.addManual(t);
    fleet.setMarks(marks);
}

TFleetSettings TFleetSettings::of(const TFleet &fleet) {
    TFleetSettings s;
    s.intervalMs = fleet.intervalMs();
    s.timeoutMs = fleet.timeoutMs();
    s.manual = fleet.manualTargets();
    s.marks = fleet.marks();
    return s;
}

QList<TFleetTarget> fleetTargetsOfSearch(const TFoundDevicesModel &found, quint16 tcpServerPort) {
    QList<TFleetTarget> out;
    for (const TFoundDevicesModel::TRow &row : found.rows()) {
        // Search rows carry no port, so all of them get the one passed in. A row whose texts make
        // no valid target is skipped and the rest still count.
        const auto t = fleetTargetOf(row.DevIP, QString::number(tcpServerPort), row.DevID);
        if (!t) continue;
        TFleetTarget found = *t;
        // Must be false: applySearch() treats rows added by hand apart from those of the search.
        found.manual = false;
        found.name = row.DevName;
        out << found;
    }
    return out;
}

void openFleetTargetInMain(TMainController &main, const TFleetTarget &target, const QString &name) {
    TNetworkMode &net = main.network();
    if (processState().serialMode()) net.ActionUseTcpExecute();
    // The port is set before the pick further down, which is given the ip alone.
    if (processState().tcpServerPort() != target.port) {
        net.dxBarEditTcpSPortPropertiesChange(QString::number(target.port));
        net.showTcpServerPort();
    }
    TFoundDevicesModel &found = main.foundDevices();
    const std::optional<int> id = found.devIdOfIp(target.ip);
    if (!id || *id != target.address)
        found.append({target.ip, TFoundDevicesModel::cutField(name), QString(), QString::number(target.address)});
    net.cxLookupUDPSearchPropertiesChange(target.ip);
    // The list is keyed by address alone: a second Modbus address behind the
    // same address is the fleet row's own.
    if (processState().currentDevId() != target.address) processState().setCurrentDevId(target.address);
}
