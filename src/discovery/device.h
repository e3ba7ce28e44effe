#pragma once
#include <QString>
#include <memory>
#include <vector>

struct TUdpBinding;

// A controller that answered a search: what it said about itself and where its
// answer came from. A repeated answer is recognised by the source address and
// port, not by the reported address, which may differ (NAT, a second interface).
class TDevice {
public:
    QString DsIp() const { return FDsIp; }
    QString DsName() const { return FDsName; }
    QString DsMac() const { return FDsMac; }
    // The fourth answer field; the main window takes it as the Modbus address.
    QString DsVer() const { return FDsVer; }
    QString BindPeerIP() const { return FBindPeerIP; }
    quint16 BindPeerPort() const { return FBindPeerPort; }

    void SetDsIp(const QString &v) { FDsIp = v; }
    void SetDsName(const QString &v) { FDsName = v; }
    void SetDsMac(const QString &v) { FDsMac = v; }
    void SetDsVer(const QString &v) { FDsVer = v; }
    void SetBindPeerIP(const QString &v) { FBindPeerIP = v; }
    void SetBindPeerPort(quint16 v) { FBindPeerPort = v; }

    void SetDBinding(const TUdpBinding &ABinding);

private:
    QString FDsIp;
    QString FDsName;
    QString FDsMac;
    QString FDsVer;
    QString FBindPeerIP;
    quint16 FBindPeerPort = 0;
};

// The found controllers in the order their answers arrived; owns its devices.
class TDevices {
public:
    TDevices() = default;
    TDevices(const TDevices &) = delete;
    TDevices &operator=(const TDevices &) = delete;

    // Appends a device when the fields hold a dotted IPv4 address, a twelve-digit
    // MAC and a whole number; null (and nothing added) otherwise. The name is
    // free text. Does not look for duplicates: that is the transceiver's job.
    TDevice *AddEx(const QString &AsIp, const QString &AsMac, const QString &AsName, const QString &AsVer,
                   const TUdpBinding &ABinding);
    // The first device whose answer came from the binding's peer address and port.
    TDevice *GetDevByPeer(const TUdpBinding &ABinding) const;

    int Count() const { return int(FItems.size()); }
    TDevice *Items(int i) const { return FItems.at(std::size_t(i)).get(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TDevice>> FItems;
};
