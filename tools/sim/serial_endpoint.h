#pragma once
#include "modbus_channel.h"

#include <QObject>

class Bootloader;
class ControllerBus;
class FaultInjector;
class PtyLine;

// The serial line: requests go to the controllers, except that in the bootloader's window an
// "H" brings up the bootloader, which then has the line to itself.
class SerialEndpoint : public QObject {
    Q_OBJECT
public:
    SerialEndpoint(PtyLine &line, ControllerBus &bus, FaultInjector &faults, Bootloader &bootloader, int baud,
                   QObject *parent = nullptr);

private:
    void onReceived(const QByteArray &bytes);
    bool isPromptByte(char b) const;

    PtyLine &m_line;
    ControllerBus &m_bus;
    Bootloader &m_bootloader;
    ModbusChannel m_channel;
};
