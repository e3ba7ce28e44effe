/*
 * Keeps the list of found controllers: AddEx admits a device once its fields pass the
 * search_fields checks, and GetDevByPeer finds one by the sender recorded at that time.
 */
#include "discovery/device.h"

#include "discovery/search_fields.h"
#include "discovery/udp_binding.h"

void TDevice::SetDBinding(const TUdpBinding &ABinding) {
    FBindPeerIP = ABinding.PeerIP;
    FBindPeerPort = ABinding.PeerPort;
}

TDevice *TDevices::AddEx(const QString &AsIp, const QString &AsMac, const QString &AsName, const QString &AsVer,
                         const TUdpBinding &ABinding) {
    if (!IsDottedIPv4(AsIp) || !IsPlainMac(AsMac) || !IsWholeNumber(AsVer)) return nullptr;
    auto dev = std::make_unique<TDevice>();
    dev->SetDsIp(AsIp);
    dev->SetDsMac(AsMac);
    dev->SetDsName(AsName);
    dev->SetDsVer(AsVer);
    dev->SetDBinding(ABinding);
    FItems.push_back(std::move(dev));
    // The list keeps ownership; the returned pointer survives later additions and dies with
    // Clear() or the list.
    return FItems.back().get();
}

TDevice *TDevices::GetDevByPeer(const TUdpBinding &ABinding) const {
    for (const auto &dev : FItems)
        if (dev->BindPeerIP() == ABinding.PeerIP && dev->BindPeerPort() == ABinding.PeerPort) return dev.get();
    return nullptr;
}
