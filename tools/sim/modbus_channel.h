#pragma once
#include "output_pacer.h"
#include "rtu_assembler.h"

#include <QObject>
#include <chrono>

class ControllerBus;
class FaultInjector;

// One way into the controllers (the serial line, or one TCP connection): request bytes in,
// answers out, shaped by the fault flags and paced like the line.
class ModbusChannel : public QObject {
    Q_OBJECT
public:
    ModbusChannel(const QString &name, ControllerBus &bus, FaultInjector &faults, OutputPacer::Writer writer,
                  int baud, QObject *parent = nullptr);

    void feed(const QByteArray &bytes);
    RtuAssembler &assembler() { return m_assembler; }
    OutputPacer &output() { return m_output; }
    QString name() const { return m_name; }

Q_SIGNALS:
    void answered();

private:
    void onFrame(const QByteArray &frame);

    QString m_name;
    ControllerBus &m_bus;
    FaultInjector &m_faults;
    std::chrono::microseconds m_turnaround;
    RtuAssembler m_assembler;
    OutputPacer m_output;
};
