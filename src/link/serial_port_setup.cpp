/*
 * Translates the program's own line settings into Qt's serial port values and sets them on a port
 * object; the toQt overload is picked by the argument's enum type.
 */
#include "link/serial_port_setup.h"

namespace {

QSerialPort::Parity toQt(TParity p) {
    switch (p) {
    case TParity::Odd: return QSerialPort::OddParity;
    case TParity::Even: return QSerialPort::EvenParity;
    case TParity::Mark: return QSerialPort::MarkParity;
    case TParity::Space: return QSerialPort::SpaceParity;
    case TParity::None: break;
    }
    // Shared by None and a value outside the enum; the two overloads below fall back the same way,
    // to 8 data bits and one stop bit.
    return QSerialPort::NoParity;
}

QSerialPort::DataBits toQt(TByteSize b) {
    switch (b) {
    case TByteSize::_5: return QSerialPort::Data5;
    case TByteSize::_6: return QSerialPort::Data6;
    case TByteSize::_7: return QSerialPort::Data7;
    case TByteSize::_8: break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits toQt(TStopBits s) {
    switch (s) {
    case TStopBits::_1_5: return QSerialPort::OneAndHalfStop;
    case TStopBits::_2: return QSerialPort::TwoStop;
    case TStopBits::_1: break;
    }
    return QSerialPort::OneStop;
}

}  // namespace

void applyLineSettings(QSerialPort &port, qint32 baudRate, TParity parity, TByteSize byteSize, TStopBits stopBits) {
    port.setBaudRate(baudRate);
    port.setParity(toQt(parity));
    port.setDataBits(toQt(byteSize));
    port.setStopBits(toQt(stopBits));
    // Set explicitly, so a port object used before with flow control does not keep it.
    port.setFlowControl(QSerialPort::NoFlowControl);
}
