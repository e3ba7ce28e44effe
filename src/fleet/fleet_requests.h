#pragma once
#include <QByteArray>
#include <QList>
#include <optional>

#include "link/modbus_frame.h"

// What one request of a fleet connection asks for.
enum class TFleetAsk {
    Name,      // device name, 16 registers at 4232
    Versions,  // registers 180 (software) and 181 (hardware) in one read
    Probe,     // eight inputs: a controller with four refuses them
    Ping,      // one register of the name: is an off-line controller back?
    Inputs,
    Outputs,
    Temperatures,  // analog blocks, 8 registers each; the first two are shown
    Voltages,
    Currents,
    WriteOutput,   // one coil, answered by its echo
};

struct TFleetRequest {
    TFleetAsk ask = TFleetAsk::Inputs;
    QByteArray frame;  // without CRC
    bool isAnalog() const {
        return ask == TFleetAsk::Temperatures || ask == TFleetAsk::Voltages || ask == TFleetAsk::Currents;
    }
};

// Which analog blocks a controller serves; found out by asking once.
struct TFleetAnalogBlocks {
    enum TKnown { Unknown, Served, Refused };
    TKnown temperatures = Unknown;
    TKnown voltages = Unknown;
    TKnown currents = Unknown;
    TKnown &of(TFleetAsk ask);
};

namespace FleetRequests {

// Read once after connecting: name, versions and the eight-input probe.
QList<TFleetRequest> identity(quint8 devId);
// One polling round: inputs and outputs of `points`, and on a four-point
// controller each analog block not known to be refused. No two requests in a
// row have the same shape (function, length): an answer a repeater sends
// twice then never fits the request after it.
QList<TFleetRequest> round(quint8 devId, int points, const TFleetAnalogBlocks &blocks);
// Asked of a controller that stopped answering, once an interval, on the
// standing connection: a shape no other request has, so a late answer to an
// earlier request never fits it, nor it the round that follows.
TFleetRequest ping(quint8 devId);

// The product kind a probe answer tells: eight inputs answered -> TR8-LW (11);
// refused -> TR4-LW (13). Controllers on the LAN are the network kinds.
int kindOfProbe(bool answered);
int pointsOfKind(int kind);

// The shown texts of the versions answer: "V1.2.3" and "V2.1".
std::optional<std::pair<QString, QString>> versionTexts(const QByteArray &value);

}  // namespace FleetRequests
