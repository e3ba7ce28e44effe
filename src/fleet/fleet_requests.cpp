#include "fleet/fleet_requests.h"

#include "registers/register_map.h"
#include "registers/register_text.h"

TFleetAnalogBlocks::TKnown &TFleetAnalogBlocks::of(TFleetAsk ask) {
    if (ask == TFleetAsk::Voltages) return voltages;
    if (ask == TFleetAsk::Currents) return currents;
    return temperatures;
}

namespace FleetRequests {

QList<TFleetRequest> identity(quint8 devId) {
    return {
        {TFleetAsk::Name, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeyDeviceName, 16)},
        {TFleetAsk::SoftwareVersion, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeySoftwareVersion, 1)},
        {TFleetAsk::HardwareVersion, readFrame(devId, FcReadHoldingRegisters, TRegisterMap::KeyHardwareVersion, 1)},
        {TFleetAsk::Probe, readFrame(devId, FcReadDiscreteInputs, TRegisterMap::KeyInputs, 8)},
    };
}

QList<TFleetRequest> round(quint8 devId, int points, const TFleetAnalogBlocks &blocks) {
    QList<TFleetRequest> out{
        {TFleetAsk::Inputs, readFrame(devId, FcReadDiscreteInputs, TRegisterMap::KeyInputs, quint16(points))},
        {TFleetAsk::Outputs, readFrame(devId, FcReadCoils, TRegisterMap::KeyOutputs, quint16(points))},
    };
    if (points != 4) return out;
    const struct {
        TFleetAsk ask;
        quint16 start;
        TFleetAnalogBlocks::TKnown known;
    } analog[] = {{TFleetAsk::Temperatures, TRegisterMap::KeyTemperatures, blocks.temperatures},
                  {TFleetAsk::Voltages, TRegisterMap::KeyVoltages, blocks.voltages},
                  {TFleetAsk::Currents, TRegisterMap::KeyCurrents, blocks.currents}};
    for (const auto &a : analog)
        if (a.known != TFleetAnalogBlocks::Refused)
            out.append({a.ask, readFrame(devId, FcReadHoldingRegisters, a.start, 8)});
    return out;
}

int kindOfProbe(bool answered) { return answered ? 11 : 13; }

int pointsOfKind(int kind) { return kind == 11 || kind == 12 ? 8 : kind == 13 || kind == 14 ? 4 : 0; }

std::optional<QString> versionText(TFleetAsk ask, const QByteArray &value) {
    using namespace RegisterText;
    const auto text = ask == TFleetAsk::SoftwareVersion ? softwareVersion(value, TLabelLanguage::English)
                                                        : hardwareVersion(value, TLabelLanguage::English);
    // The label's caption ends at the colon; the version follows it.
    if (!text) return std::nullopt;
    return text->section(u':', -1);
}

}  // namespace FleetRequests
