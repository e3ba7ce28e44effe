#pragma once
#include "controller_bus.h"
#include "fault_injector.h"
#include "sim_options.h"
#include "tcp_endpoint.h"

#include <QStringList>
#include <memory>
#include <vector>

// Many controllers from one process: each its own bus and its own TCP server,
// as separate controllers on a network are.
class FleetSim {
public:
    FleetSim(const SimOptions &options, FaultInjector &faults);
    // False with `error` when a port cannot be had.
    bool listen(QString *error);
    // The TCP ports, in the controllers' order.
    QStringList ports() const;

private:
    struct Member {
        std::unique_ptr<ControllerBus> bus;
        std::unique_ptr<TcpEndpoint> tcp;
    };
    const SimOptions &m_options;
    FaultInjector &m_faults;
    std::vector<Member> m_members;
};
