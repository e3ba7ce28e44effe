#pragma once
#include "block_faults.h"
#include "controller.h"

#include <QObject>
#include <optional>
#include <vector>

// The simulated controllers on one bus: serial line and TCP server route requests here by address.
class ControllerBus : public QObject {
    Q_OBJECT
public:
    explicit ControllerBus(QObject *parent = nullptr) : QObject(parent) {}

    void add(Controller *controller);  // takes ownership
    const std::vector<Controller *> &controllers() const { return m_controllers; }
    Controller *byAddress(int address) const;

    // "quiet on": the whole simulator stops answering.
    void setMuted(bool muted) { m_muted = muted; }
    // Blocks refused or never answered by every controller here.
    void setBlockFaults(const BlockFaults &faults) { m_blockFaults = faults; }
    bool isMuted() const { return m_muted; }

    // The answer (CRC included) to a request frame with a valid CRC, or nothing when no
    // controller here may answer it.
    std::optional<QByteArray> handle(const QByteArray &frame);

Q_SIGNALS:
    void restartBegun(Controller *controller);
    void restarted(Controller *controller);
    void stateChanged();

private:
    std::vector<Controller *> m_controllers;
    bool m_muted = false;
    BlockFaults m_blockFaults;
};
