/*
 * Builds the read frames a poller queues and interprets the identity answers that shape its later
 * rounds. The probe's outcome gives a kind, the kind gives a point count, and that count, with
 * what is known of the analog blocks, decides what a round asks. Nothing is kept here between
 * calls: the poller holds that state.
 */
#include "fleet/fleet_requests.h"

#include "registers/register_map.h"
#include "registers/register_text.h"

// Pass an analog ask only: whatever is not voltages or currents lands on temperatures.
TFleetAnalogBlocks::TKnown &TFleetAnalogBlocks::of(TFleetAsk ask) {
    if (ask == TFleetAsk::Voltages) return voltages;
    if (ask == TFleetAsk::Currents) return currents;
    return temperatures;
}

namespace FleetRequests {

// The probe goes last: the poller takes its answer, even an exception, as the end of
// identification and starts the first round.
QList<TFleetRequest> identity(quint8 devId) {
    return {
        {TFleetAsk::Name, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeyDeviceName, 16)},
        {TFleetAsk::Versions, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeySoftwareVersion, 2)},
        {TFleetAsk::Probe, readFrame(devId, FcReadDiscreteInputs, TRegisterMap::KeyInputs, 8)},
    };
}

QList<TFleetRequest> round(quint8 devId, int points, const TFleetAnalogBlocks &blocks) {
    const TFleetRequest outputs{TFleetAsk::Outputs, readFrame(devId, FcReadCoils, TRegisterMap::KeyOutputs, quint16(points))};
    const TFleetRequest inputs{TFleetAsk::Inputs,
                               readFrame(devId, FcReadDiscreteInputs, TRegisterMap::KeyInputs, quint16(points))};
    // The outputs first: the probe before the first round reads the inputs.
    if (points != 4) return {outputs, inputs};
    const struct {
        TFleetAsk ask;
        quint16 start;
        TFleetAnalogBlocks::TKnown known;
    } analog[] = {{TFleetAsk::Temperatures, TRegisterMap::KeyTemperatures, blocks.temperatures},
                  {TFleetAsk::Voltages, TRegisterMap::KeyVoltages, blocks.voltages},
                  {TFleetAsk::Currents, TRegisterMap::KeyCurrents, blocks.currents}};
    // The analog blocks share one shape: the inputs and outputs go between them.
    QList<TFleetRequest> blocksAsked;
    // Unknown blocks are asked too, since only an answer can settle them.
    for (const auto &a : analog)
        if (a.known != TFleetAnalogBlocks::Refused)
            blocksAsked.append({a.ask, readFrame(devId, FcReadHoldingRegisters, a.start, 8)});
    QList<TFleetRequest> out;
    const TFleetRequest between[] = {inputs, outputs};
    int used = 0;
    // With three blocks: temperatures, inputs, voltages, outputs, currents. With one, that block,
    // then inputs and outputs from the loop below.
    for (qsizetype i = 0; i < blocksAsked.size(); ++i) {
        out << blocksAsked[i];
        if (used < 2) out << between[used++];
    }
    while (used < 2) out << between[used++];
    return out;
}

TFleetRequest ping(quint8 devId) {
    return {TFleetAsk::Ping, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeyDeviceName, 1)};
}

int kindOfProbe(bool answered) { return answered ? 11 : 13; }

// A kind not listed has 0 points.
int pointsOfKind(int kind) { return kind == 11 || kind == 12 ? 8 : kind == 13 || kind == 14 ? 4 : 0; }

// Needs four bytes, software first; if either half fails, neither text is returned.
std::optional<std::pair<QString, QString>> versionTexts(const QByteArray &value) {
    using namespace RegisterText;
    const auto sw = softwareVersion(value.left(2), TLabelLanguage::English);
    const auto hw = value.size() >= 4 ? hardwareVersion(value.mid(2, 2), TLabelLanguage::English) : std::nullopt;
    if (!sw || !hw) return std::nullopt;
    // The label's caption ends at the colon; the version follows it.
    return std::make_pair(sw->section(u':', -1), hw->section(u':', -1));
}

}  // namespace FleetRequests
