#pragma once
#include "analog_signals.h"
#include "bcd_clock.h"
#include "device_profile.h"
#include "logic_engine.h"

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QVector>
#include <memory>

// Modbus exception codes the controller answers with.
enum class ModbusError : quint8 { None = 0, IllegalFunction = 1, IllegalAddress = 2, IllegalValue = 3 };

// Who a simulated controller says it is in a search answer.
struct Identity {
    QString name;    // factory device name
    QString mac;     // twelve upper-case hex digits
    int address = 1; // factory Modbus address
};

// One simulated controller: its registers, coils and inputs, clock, analog values, logic
// commands and the commands of register 179.
class Controller : public QObject {
    Q_OBJECT
public:
    Controller(const DeviceProfile &profile, const Identity &identity, quint16 tcpPort, int restartQuietMs,
               QObject *parent = nullptr);

    const DeviceProfile &profile() const { return m_profile; }
    const Identity &identity() const { return m_identity; }
    int address() const { return m_regs->at(reg::ModbusAddress); }
    QByteArray deviceName() const { return takeText(*m_regs, reg::DeviceName, reg::DeviceNameCount); }
    // True while the controller restarts: it hears nothing and answers nothing.
    bool isOffline() const { return m_offline; }

    quint16 holding(quint16 a) const;
    // A master's write: checked like the firmware checks it.
    ModbusError writeHolding(quint16 first, const QVector<quint16> &values);
    bool coil(int i) const { return (m_coils >> i) & 1; }
    void writeCoil(int i, bool on);
    bool input(int i) const { return (m_inputs >> i) & 1; }
    void setInput(int i, bool on);

    // The operator's side (console commands): no Modbus checks.
    bool poke(quint16 first, const QVector<quint16> &values, QString *error);
    void setAnalog(quint16 reg, quint16 raw);
    void releaseAnalog(quint16 reg);
    void restart();
    void restoreDefaults();

    // A production line: this controller unplugged and the next one off the
    // line plugged in at its place, with factory settings, the next MAC and
    // its own name; a `faulty` one refuses every parameter write.
    void replug(bool faulty);
    bool isFaulty() const { return m_faulty; }

    QJsonObject saveState() const;
    void loadState(const QJsonObject &state, bool keepAddress);

Q_SIGNALS:
    void restartBegun();
    void restarted();
    // Something the state file keeps has changed.
    void stateChanged();

private:
    void runLogic();
    void runCommand(quint16 code);

    DeviceProfile m_profile;
    Identity m_identity;
    std::unique_ptr<HoldingRegisters> m_regs;
    std::unique_ptr<HoldingRegisters> m_factory;
    quint8 m_coils = 0;
    quint8 m_inputs = 0;
    BcdClock m_clock;
    AnalogSignals m_analog;
    LogicEngine m_logic;
    QTimer m_logicTimer;
    int m_restartQuietMs;
    bool m_offline = false;
    bool m_faulty = false;
    int m_replugs = 0;
};
