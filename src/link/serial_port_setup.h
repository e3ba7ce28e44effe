#pragma once
#include <QSerialPort>

#include "link/serial_settings.h"

// Puts a port to the line's settings, with no flow control (RS-485 adapters
// have none), before it is opened: the main link and the bus monitor set
// their ports alike.
void applyLineSettings(QSerialPort &port, qint32 baudRate, TParity parity, TByteSize byteSize, TStopBits stopBits);
