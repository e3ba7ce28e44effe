#pragma once
#include <QString>
#include <utility>

#include "registers/point_states.h"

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

    // Each block of points as the main window keeps its points: the data
    // bytes of the answer that read it, the request and when, or why there
    // is no value. An unread lamp is not an "off" lamp, and a stale value is
    // greyed with its age.
    TPointState inputs;   // one byte: bit n-1 is DI-n
    TPointState outputs;  // one byte: bit n-1 is DO-n
    // The analog blocks, 8 registers each; the first two are shown.
    TPointState temperatures, voltages, currents;

    qint64 lastAnswerMs = 0;  // ms since the epoch; 0: never
    int rounds = 0;           // polling rounds whose inputs were read
    int timeouts = 0;
    int errors = 0;
    int connections = 0;  // connections made since the fleet started watching
    QString lastError;    // why it is off line, in the active language

    // The points of a block of inputs or outputs, bit n-1 for point n (0 without a value).
    quint8 bits(const TPointState &block) const;
    bool inputOn(int n) const { return (bits(inputs) >> (n - 1)) & 1; }
    bool outputOn(int n) const { return (bits(outputs) >> (n - 1)) & 1; }
    // The first two registers of an analog block, raw (0 without a value).
    using TPair = std::pair<quint16, quint16>;
    static TPair pair(const TPointState &block);

    // Every reading loses its freshness: the controller stopped answering.
    // What was read stays, marked as old; what never was is unanswered.
    void loseReadings();
    // Every fresh reading must be read again before it counts as fresh (the
    // line may have mixed the answers up); false when none was fresh.
    bool doubtReadings();
};
