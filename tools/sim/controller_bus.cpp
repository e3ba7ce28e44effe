/*
 * Routes each request frame to the controller whose address register matches its first byte, and
 * passes the controllers' signals on. Silence is expressed as an empty optional.
 */
#include "controller_bus.h"

#include "crc16.h"
#include "modbus_slave.h"

void ControllerBus::add(Controller *controller) {
    controller->setParent(this);
    m_controllers.push_back(controller);
    connect(controller, &Controller::restartBegun, this, [this, controller] { Q_EMIT restartBegun(controller); });
    connect(controller, &Controller::restarted, this, [this, controller] { Q_EMIT restarted(controller); });
    connect(controller, &Controller::stateChanged, this, &ControllerBus::stateChanged);
}

// Addresses are read live from the registers, so a rewritten address counts from the next frame.
// If two controllers share one, the first added answers.
Controller *ControllerBus::byAddress(int address) const {
    for (Controller *c : m_controllers)
        if (c->address() == address) return c;
    return nullptr;
}

std::optional<QByteArray> ControllerBus::handle(const QByteArray &frame) {
    // Four bytes are the least: address, function and two for the CRC.
    if (m_muted || frame.size() < 4) return std::nullopt;
    Controller *c = byAddress(quint8(frame[0]));
    // Address 0 is the Modbus broadcast, which no controller here serves.
    if (!c || quint8(frame[0]) == 0 || c->isOffline()) return std::nullopt;
    const QByteArray request = frame.left(frame.size() - 2);
    const QByteArray answer = m_blockFaults.answer(request).value_or(answerRequest(*c, request));
    if (answer.isEmpty()) return std::nullopt;
    return withModbusCrc(answer);
}
