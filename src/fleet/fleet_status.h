#pragma once
#include <QString>
#include <utility>

#include "fleet/fleet_reading.h"

// What the fleet knows of one controller: its identity, its last polled
// points and how its connection fares.
struct TFleetStatus {
    enum TState {
        Connecting,  // not answered yet since the fleet started watching it
        Online,
        Offline,     // no answer in time, or no connection; probed again
    };
    TState state = Connecting;

    QString name;
    QString softwareVersion;
    QString hardwareVersion;
    int kind = 0;    // 11 or 13 once the probe answered; 0 before
    int points = 0;  // 8 or 4

    using TPair = std::pair<quint16, quint16>;
    TFleetReading<quint8> inputs;   // bit n-1: DI-n
    TFleetReading<quint8> outputs;  // bit n-1: DO-n
    // The first two registers of each analog block, raw.
    TFleetReading<TPair> temperatures, voltages, currents;

    qint64 lastAnswerMs = 0;  // ms since the epoch; 0: never
    int rounds = 0;           // polling rounds whose inputs were read
    int timeouts = 0;
    int errors = 0;
    int connections = 0;  // connections made since the fleet started watching
    QString lastError;    // why it is off line, in the active language

    bool inputOn(int n) const { return (inputs.value >> (n - 1)) & 1; }
    bool outputOn(int n) const { return (outputs.value >> (n - 1)) & 1; }
    // Every reading loses its freshness: the controller stopped answering.
    void loseReadings() {
        inputs.lose();
        outputs.lose();
        temperatures.lose();
        voltages.lose();
        currents.lose();
    }
};
