#pragma once
#include <QObject>
#include <QString>

// The handful of values that steer almost every subsystem: which product the
// tool works for, which link requests take, what the serial receive path is
// doing, and which controller requests are addressed to. One instance for the
// whole run (processState()); read and written on the UI thread only.
class TProcessState : public QObject {
    Q_OBJECT
public:
    enum ProductKind : int { KindNone = 0, KindTR8LW = 11, KindTR8LC = 12, KindTR4LW = 13, KindTR4LC = 14 };
    enum LinkMode : quint8 { LinkSearch = 0, LinkModbus = 1, LinkBootPrompt = 2, LinkXModem = 3, LinkBootAnswered = 4 };

    explicit TProcessState(QObject *parent = nullptr);

    // Product kind and its groups.
    int productKind() const { return m_productKind; }
    void setProductKind(int kind);
    static bool isNetworkKind(int kind) { return kind == KindTR8LW || kind == KindTR4LW; }
    static bool isCellularKind(int kind) { return kind == KindTR8LC || kind == KindTR4LC; }
    static bool isAnalogKind(int kind) { return kind == KindTR4LW || kind == KindTR4LC; }
    static int ioCount(int kind) { return isAnalogKind(kind) ? 4 : 8; }
    static QString kindName(int kind);  // "TR8-LW" ... or empty
    bool isNetworkKind() const { return isNetworkKind(m_productKind); }
    bool isCellularKind() const { return isCellularKind(m_productKind); }
    bool isAnalogKind() const { return isAnalogKind(m_productKind); }

    // Which analog inputs are fitted.
    bool IsEletric1 = false;
    bool IsEletric2 = false;
    bool IsVoltage1 = true;
    bool IsVoltage2 = true;

    bool serialMode() const { return m_serialMode; }
    void setSerialMode(bool serial);

    quint8 linkMode() const { return m_linkMode; }
    void setLinkMode(quint8 mode);

    int currentDevId() const { return m_devId; }
    void setCurrentDevId(int id);

    QString currentDevIp() const { return m_devIp; }
    void setCurrentDevIp(const QString &ip);

    quint16 tcpServerPort() const { return m_tcpPort; }
    void setTcpServerPort(quint16 port);

    // Back to the values of a fresh start (tests use this between cases).
    void reset();

Q_SIGNALS:
    void productKindChanged(int kind);
    void serialModeChanged(bool serial);
    void linkModeChanged(quint8 mode);
    void currentDevIdChanged(int id);
    void currentDevIpChanged(const QString &ip);
    void tcpServerPortChanged(quint16 port);

private:
    int m_productKind = KindNone;
    bool m_serialMode = true;
    quint8 m_linkMode = LinkModbus;
    int m_devId = 0;
    QString m_devIp;
    quint16 m_tcpPort = 28899;
};

TProcessState &processState();
