#include "fleet_sim.h"

FleetSim::FleetSim(const SimOptions &options, FaultInjector &faults) : m_options(options), m_faults(faults) {}

bool FleetSim::listen(QString *error) {
    for (int k = 0; k < m_options.fleet; ++k) {
        Member m;
        m.bus = std::make_unique<ControllerBus>();
        m.tcp = std::make_unique<TcpEndpoint>(*m.bus, m_faults, m_options.dropAfter);
        const quint16 port = m_options.tcpPort == 0 ? 0 : quint16(m_options.tcpPort + k);
        if (!m.tcp->listen(m_options.bindIp, port, error)) return false;
        DeviceProfile profile;
        profile.kind = m_options.fleetKinds.value(k % m_options.fleetKinds.size(), m_options.kind);
        profile.voltageFitted = m_options.voltage;
        profile.currentFitted = m_options.current;
        Identity id;
        id.name = QStringLiteral("ZEQ-%1-%2").arg(profile.productName()).arg(k + 1);
        id.mac = QStringLiteral("025A4552%1").arg(k + 1, 4, 16, QLatin1Char('0')).toUpper();
        id.address = (m_options.address + k - 1) % 253 + 1;
        m.bus->add(new Controller(profile, id, m.tcp->port(), m_options.restartQuietMs));
        m_members.push_back(std::move(m));
    }
    return true;
}

QStringList FleetSim::ports() const {
    QStringList out;
    for (const Member &m : m_members) out << QString::number(m.tcp->port());
    return out;
}
