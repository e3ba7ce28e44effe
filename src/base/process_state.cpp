/*
 * Holds settings shared by the whole run and signals their changes. Each setter returns early when
 * the value is unchanged, which also stops a slot that sets it back from looping. Otherwise it
 * stores before emitting, so a slot reading the getter sees the new value.
 */
#include "base/process_state.h"

TProcessState::TProcessState(QObject *parent) : QObject(parent) {}

QString TProcessState::kindName(int kind) {
    switch (kind) {
    case KindTR8LW: return QStringLiteral("TR8-LW");
    case KindTR8LC: return QStringLiteral("TR8-LC");
    case KindTR4LW: return QStringLiteral("TR4-LW");
    case KindTR4LC: return QStringLiteral("TR4-LC");
    default: return {};
    }
}

void TProcessState::setProductKind(int kind) {
    if (m_productKind == kind) return;
    m_productKind = kind;
    Q_EMIT productKindChanged(kind);
}

void TProcessState::setSerialMode(bool serial) {
    if (m_serialMode == serial) return;
    m_serialMode = serial;
    Q_EMIT serialModeChanged(serial);
}

void TProcessState::setLinkMode(quint8 mode) {
    if (m_linkMode == mode) return;
    m_linkMode = mode;
    Q_EMIT linkModeChanged(mode);
}

void TProcessState::setCurrentDevId(int id) {
    if (m_devId == id) return;
    m_devId = id;
    Q_EMIT currentDevIdChanged(id);
}

void TProcessState::setCurrentDevIp(const QString &ip) {
    if (m_devIp == ip) return;
    m_devIp = ip;
    Q_EMIT currentDevIpChanged(ip);
}

void TProcessState::setTcpServerPort(quint16 port) {
    if (m_tcpPort == port) return;
    m_tcpPort = port;
    Q_EMIT tcpServerPortChanged(port);
}

// Goes through the setters, so listeners hear only of values that differ; the four analog flags
// are plain members and change without a signal.
void TProcessState::reset() {
    setProductKind(KindNone);
    IsEletric1 = IsEletric2 = false;
    IsVoltage1 = IsVoltage2 = true;
    setSerialMode(true);
    setLinkMode(LinkModbus);
    setCurrentDevId(0);
    setCurrentDevIp(QString());
    setTcpServerPort(28899);
}

// Built on the first call and kept until the program ends.
TProcessState &processState() {
    static TProcessState state;
    return state;
}
