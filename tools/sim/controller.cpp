/*
 * Simulates one device behind a Modbus register map. Master writes, operator commands and a
 * repeating timer change the same register array and coil byte, and a logic pass derives new coil
 * states from them. Reads draw on three stores, since analog values and the clock live outside the
 * array. A master's write is checked in full before anything is stored, while the operator's path
 * skips the access rules. A second array holds the factory values that restoring defaults and
 * replugging copy back.
 */
#include "controller.h"

#include <QJsonArray>

namespace {

constexpr int LogicPeriodMs = 200;

bool inAnalog(quint16 a) { return a >= reg::TemperatureBlock && a < reg::AnalogEnd; }
bool inClock(quint16 a) { return a >= reg::Clock && a < reg::Clock + reg::ClockCount; }

}  // namespace

Controller::Controller(const DeviceProfile &profile, const Identity &identity, quint16 tcpPort,
                       int restartQuietMs, QObject *parent)
    : QObject(parent),
      m_profile(profile),
      m_identity(identity),
      m_regs(std::make_unique<HoldingRegisters>()),
      m_factory(std::make_unique<HoldingRegisters>()),
      m_analog(profile.isAnalog(), profile.voltageFitted, profile.currentFitted),
      m_restartQuietMs(restartQuietMs) {
    // The factory copy is taken last, once parameters and versions are in, because
    // restoreDefaults() and replug() draw on it later.
    m_regs->fill(0);
    fillFactoryParameters(*m_regs, profile, identity.name, identity.address, tcpPort);
    (*m_regs)[reg::SoftwareVersion] = 0x0123;  // V1.2.3
    (*m_regs)[reg::HardwareVersion] = 0x0210;  // V2.1
    *m_factory = *m_regs;

    // Thresholds on slowly drifting values need a pass now and then, not only on events.
    m_logicTimer.setInterval(LogicPeriodMs);
    connect(&m_logicTimer, &QTimer::timeout, this, &Controller::runLogic);
    m_logicTimer.start();
}

// The array's own cells at analog and clock addresses are not read here, so a change to those
// values has to go to m_analog or m_clock.
quint16 Controller::holding(quint16 a) const {
    if (inAnalog(a)) return m_analog.value(a);
    if (inClock(a)) return m_clock.registers()[a - reg::Clock];
    return (*m_regs)[a];
}

ModbusError Controller::writeHolding(quint16 first, const QVector<quint16> &values) {
    if (m_faulty) return ModbusError::IllegalValue;
    const auto count = quint16(values.size());
    // A block is refused as a whole: 178 to 182 fails because it crosses the read-only versions at
    // 180 and 181.
    if (!m_profile.writable(first, count)) return ModbusError::IllegalAddress;
    const int last = first + count - 1;
    const auto covers = [&](int a) { return a >= first && a <= last; };

    // The clock takes its four registers together: a part of a date is no date.
    if (first <= reg::Clock + reg::ClockCount - 1 && last >= reg::Clock) {
        if (first != reg::Clock || count != reg::ClockCount) return ModbusError::IllegalValue;
        if (!m_clock.set({values[0], values[1], values[2], values[3]})) return ModbusError::IllegalValue;
        Q_EMIT stateChanged();
        return ModbusError::None;
    }
    // An address outside 1..253 would leave the controller unreachable.
    if (covers(reg::ModbusAddress)) {
        // Checked before the store loop, so a refused address leaves nothing half written. With
        // first = 176 and values {2, 300}, the index is 1 and the 300 is rejected.
        const quint16 a = values[reg::ModbusAddress - first];
        if (a < 1 || a > 253) return ModbusError::IllegalValue;
    }

    // The command code is set aside instead of stored, so reading register 179 afterwards does not
    // return it.
    std::optional<quint16> command;
    for (int i = 0; i < count; ++i) {
        const quint16 a = quint16(first + i);
        if (a == reg::Command) command = values[i];
        else (*m_regs)[a] = values[i];
    }
    // Command n owns registers 142 + 4n to 145 + 4n. A write of 145 and 146 overlaps commands 0
    // and 1, so the engine forgets both.
    for (int n = 0; n < LogicEngine::Commands; ++n)
        if (first < reg::LogicFirst + 4 * n + 4 && last >= reg::LogicFirst + 4 * n) m_logic.forget(n);
    Q_EMIT stateChanged();
    runLogic();
    // The command acts after the controller has acknowledged it.
    if (command) {
        const quint16 code = *command;
        // With `this` as the context, the pending call is dropped if the controller is destroyed
        // first.
        QTimer::singleShot(0, this, [this, code] { runCommand(code); });
    }
    return ModbusError::None;
}

// The logic is not run here; the next timer pass picks the coil up. The index must be 0 to 7,
// since the quint8 cast cuts off higher bits.
void Controller::writeCoil(int i, bool on) {
    m_coils = on ? quint8(m_coils | (1u << i)) : quint8(m_coils & ~(1u << i));
    Q_EMIT stateChanged();
}

// Inputs are not part of saveState(), so a change is signalled only if runLogic() moves a coil.
void Controller::setInput(int i, bool on) {
    m_inputs = on ? quint8(m_inputs | (1u << i)) : quint8(m_inputs & ~(1u << i));
    runLogic();
}

// Skips the write protection and the 1 to 253 address check, so even the versions can be set, and
// a code put into register 179 is stored without being run. A range touching the clock must be
// exactly its four registers. *error is set only on failure.
bool Controller::poke(quint16 first, const QVector<quint16> &values, QString *error) {
    if (values.isEmpty() || int(first) + values.size() > 65536) {
        *error = QStringLiteral("register range out of bounds");
        return false;
    }
    const int last = first + int(values.size()) - 1;
    if (first <= reg::Clock + reg::ClockCount - 1 && last >= reg::Clock) {
        if (first != reg::Clock || values.size() != reg::ClockCount ||
            !m_clock.set({values[0], values[1], values[2], values[3]})) {
            *error = QStringLiteral("the clock takes four registers holding a valid BCD date and time");
            return false;
        }
        Q_EMIT stateChanged();
        return true;
    }
    for (int i = 0; i < values.size(); ++i) {
        const quint16 a = quint16(first + i);
        if (inAnalog(a)) m_analog.override(a, values[i]);
        else (*m_regs)[a] = values[i];
    }
    for (int n = 0; n < LogicEngine::Commands; ++n) m_logic.forget(n);
    Q_EMIT stateChanged();
    runLogic();
    return true;
}

void Controller::setAnalog(quint16 reg, quint16 raw) {
    m_analog.override(reg, raw);
    runLogic();
}

void Controller::releaseAnalog(quint16 reg) {
    m_analog.release(reg);
    runLogic();
}

// The byte the engine returns replaces all coils at once. Signalling only on a difference keeps
// the timer from announcing a change on every pass.
void Controller::runLogic() {
    LogicEngine::CommandRegisters cmds{};
    for (size_t i = 0; i < cmds.size(); ++i) cmds[i] = (*m_regs)[reg::LogicFirst + i];
    LogicPoints io;
    io.points = m_profile.points();
    io.inputs = m_inputs;
    io.outputs = m_coils;
    io.analog = [this](quint16 a) { return m_analog.value(a); };
    const quint8 outputs = m_logic.run(cmds, io);
    if (outputs != m_coils) {
        m_coils = outputs;
        Q_EMIT stateChanged();
    }
}

// Codes other than 1 and 2 do nothing, although writeHolding() has already accepted them.
void Controller::runCommand(quint16 code) {
    switch (DeviceCommand(code)) {
    case DeviceCommand::Restart: restart(); break;
    case DeviceCommand::RestoreDefaults: restoreDefaults(); break;
    }
}

// A call during the quiet time is ignored, so restartBegun and restarted stay paired. Registers
// survive, and coils are cleared only when register 182 holds 3.
void Controller::restart() {
    if (m_offline) return;
    m_offline = true;
    if (OutputHold((*m_regs)[reg::OutputHold]) == OutputHold::Never) m_coils = 0;
    Q_EMIT restartBegun();
    QTimer::singleShot(m_restartQuietMs, this, [this] {
        m_offline = false;
        Q_EMIT restarted();
    });
}

// The Modbus address and TCP port are parameters too, so they return to their factory values; the
// coils stay as they are.
void Controller::restoreDefaults() {
    for (const auto &r : DeviceProfile::parameterRanges())
        for (int i = 0; i < r.count; ++i) (*m_regs)[r.first + i] = (*m_factory)[r.first + i];
    m_clock.setOffsetMs(0);
    for (int n = 0; n < LogicEngine::Commands; ++n) m_logic.forget(n);
    Q_EMIT stateChanged();
}

void Controller::replug(bool faulty) {
    ++m_replugs;
    const quint64 mac = (m_identity.mac.toULongLong(nullptr, 16) + 1) & 0xFFFFFFFFFFFFULL;
    m_identity.mac = QStringLiteral("%1").arg(mac, 12, 16, QLatin1Char('0')).toUpper();
    // Cutting at the first # keeps suffixes from piling up: the first replug gives name#2, the
    // second name#3.
    const QString base = m_identity.name.section(QStringLiteral("#"), 0, 0);
    m_identity.name = QStringLiteral("%1#%2").arg(base).arg(m_replugs + 1);
    // The port is passed by value, so it is read before the call zeroes the array it comes from.
    fillFactoryParameters(*m_factory, m_profile, m_identity.name, m_identity.address, (*m_factory)[reg::TcpServerPort]);
    restoreDefaults();
    m_coils = 0;
    m_faulty = faulty;
}

QJsonObject Controller::saveState() const {
    QJsonObject params;
    for (const auto &r : DeviceProfile::parameterRanges()) {
        QJsonArray values;
        // Each range is filed under its first address, "142", "182" or "4096", which loadState()
        // uses as the key.
        for (int i = 0; i < r.count; ++i) values.append(int((*m_regs)[r.first + i]));
        params.insert(QString::number(r.first), values);
    }
    QJsonArray coils;
    for (int i = 0; i < m_profile.points(); ++i) coils.append(coil(i));
    return QJsonObject{{QStringLiteral("parameters"), params},
                       {QStringLiteral("coils"), coils},
                       {QStringLiteral("clockOffsetMs"), double(m_clock.offsetMs())}};
}

void Controller::loadState(const QJsonObject &state, bool keepAddress) {
    const quint16 address = (*m_regs)[reg::ModbusAddress];
    const quint16 tcpPort = (*m_regs)[reg::TcpServerPort];
    const QJsonObject params = state.value(QStringLiteral("parameters")).toObject();
    for (const auto &r : DeviceProfile::parameterRanges()) {
        const QJsonArray values = params.value(QString::number(r.first)).toArray();
        if (values.size() != r.count) continue;  // a file of another layout: keep the factory values
        for (int i = 0; i < r.count; ++i) {
            // An entry that is no whole number from 0 to 65535 leaves its register alone, and the
            // rest of the range still loads.
            const int v = values.at(i).toInt(-1);
            if (v >= 0 && v <= 0xFFFF) (*m_regs)[r.first + i] = quint16(v);
        }
    }
    const quint16 stored = (*m_regs)[reg::ModbusAddress];
    if (keepAddress || stored < 1 || stored > 253) (*m_regs)[reg::ModbusAddress] = address;
    // The port the simulator actually listens on wins over the one remembered.
    (*m_regs)[reg::TcpServerPort] = tcpPort;
    m_clock.setOffsetMs(qint64(state.value(QStringLiteral("clockOffsetMs")).toDouble()));
    // Register 182 has been loaded by now, so the file's own setting decides. Saved coils are only
    // switched on here, never off.
    if (OutputHold((*m_regs)[reg::OutputHold]) == OutputHold::Always) {
        const QJsonArray coils = state.value(QStringLiteral("coils")).toArray();
        for (int i = 0; i < m_profile.points() && i < coils.size(); ++i)
            if (coils.at(i).toBool()) m_coils |= quint8(1u << i);
    }
}
