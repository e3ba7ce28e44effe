#include "monitor/listen_port.h"

#include "base/resource_strings.h"
#include "link/port_holder.h"
#include "link/serial_port_setup.h"
#include "monitor/bus_clock.h"

TListenPort::TListenPort(QObject *parent) : QObject(parent) {
    connect(&m_port, &QSerialPort::readyRead, this, &TListenPort::readAll);
    connect(&m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        if (m_state != TState::Open || e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
        if (e != QSerialPort::ResourceError) return;
        const QString why = m_port.errorString();
        close();
        Q_EMIT lost(why);
    });
}

TListenPort::~TListenPort() { close(); }

int TListenPort::bitsPerChar(const TrOpenCom &s) {
    const int data = 5 + int(s.ByteSize);
    const int parity = s.Parity == TParity::None ? 0 : 1;
    const int stop = s.StopBits == TStopBits::_1 ? 1 : 2;
    return 1 + data + parity + stop;
}

bool TListenPort::open(const TrOpenCom &s) {
    close();
    m_error.clear();
    const QString name = QString::fromLocal8Bit(s.sComName);
    // A holder without a lock file would not stop the open, and the two
    // readers would then share the bytes: it is looked for first.
    QString held = m_holder ? m_holder(name) : QString();
    if (held.isEmpty()) held = portHeldText(name);
    if (!held.isEmpty()) {
        m_error = held;
        return false;
    }
    m_port.setPortName(name);
    applyLineSettings(m_port, qint32(s.BaudRate), s.Parity, s.ByteSize, s.StopBits);
    // Read-only: the descriptor itself cannot write, so listening never
    // disturbs the bus.
    if (!m_port.open(QIODevice::ReadOnly)) {
        m_error = resStr(QStringLiteral("resMonPortFailed")).arg(name, m_port.errorString());
        return false;
    }
    m_state = TState::Open;
    return true;
}

void TListenPort::close() {
    if (m_port.isOpen()) m_port.close();
    m_state = TState::Closed;
}

void TListenPort::pull() {
    if (m_state == TState::Open) m_port.waitForReadyRead(0);
}

void TListenPort::readAll() {
    const qint64 us = busNowUs();
    const QByteArray read = m_port.readAll();
    if (read.isEmpty()) return;
    // What readAll() gives may share the port's whole read buffer; a piece
    // kept for the capture must hold its own bytes only.
    Q_EMIT received(QByteArray(read.constData(), read.size()), us);
}
