#pragma once
#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "base/rich_edit_ctrl.h"
#include "discovery/udp_binding.h"

class TLogModel;

// The tool's UDP endpoint for finding controllers: one IPv4 socket per local
// address, all on the search port, broadcast allowed, never sharing a port with
// another socket. Every datagram sent or received is logged through its own
// console; received ones are handed to the owner through OnUDPRead.
class TUdpSvr : public QObject {
    Q_OBJECT
public:
    using TAddressSource = std::function<QStringList()>;

    explicit TUdpSvr(QObject *AOwner = nullptr);
    ~TUdpSvr() override;

    static QString BroadcastIP() { return QStringLiteral("255.255.255.255"); }
    // Datagrams longer than this are cut to it.
    static constexpr int ReceiveBufferSize = 8192;

    // Replaces the console (the previous one is freed) with one on `ARichEdit`.
    TRichEditCtrl *CreatLogCtrl(TLogModel *ARichEdit);
    TRichEditCtrl *LogCtrl() const { return FLogCtrl.get(); }

    // Makes the bindings match the host's addresses on `AiPort` and activates
    // them. False when another process holds the port (logged with its PID and
    // path, or as another user's program when those cannot be read) or a
    // binding could not be opened for another reason (not logged).
    bool F5Bindings(quint16 AiPort);
    // The warning for a port that is taken; `pid` 0 or less when the holder is
    // not to be seen.
    static QString PortOccupiedText(quint16 port, int pid);
    // Through binding `AiBindingIndex`, or through all of them when the index is
    // out of range (-1 by convention). Closed bindings are skipped silently.
    void SendBufTo(const QString &AIP, quint16 APort, const QByteArray &ABuffer, int AiBindingIndex);
    void SendStrTo(const QString &AIP, quint16 APort, const QString &AsStr, int AiBindingIndex);
    // Rebinds when needed and broadcasts the key from every binding to the port
    // the bindings use.
    void SearchDev(const QString &AsKey, quint16 AiPort);

    // Logs a received datagram and hands it to the owner.
    void DoUDPRead(const QByteArray &AData, const TUdpBinding &ABinding);
    void DoOnUDPException(const QString &AMessage);
    void LogLine(const QString &AsText, TeLineType ALineType, THexAscType AHat, const QString &AsWhois);

    bool Active() const { return FActive; }
    int BindingCount() const { return int(FBindings.size()); }
    const TUdpBinding &Binding(int i) const { return *FBindings.at(std::size_t(i)); }

    // Where F5Bindings takes the local addresses from; GetLocalIPList by default.
    void SetAddressSource(TAddressSource source);

Q_SIGNALS:
    void OnUDPRead(const QByteArray &AData, const TUdpBinding &ABinding);

private:
    bool UpToDate(const QStringList &addresses, quint16 port) const;
    void Deactivate();
    void ClearBindings();
    bool Activate(QAbstractSocket::SocketError *error = nullptr);
    void SendBufByBinding(TUdpBinding &ABinding, const QString &AIP, quint16 APort, const QByteArray &ABuffer);
    void ReadPending(TUdpBinding *ABinding);

    std::unique_ptr<TRichEditCtrl> FLogCtrl;
    std::vector<std::unique_ptr<TUdpBinding>> FBindings;
    quint16 FBindPort = 0;  // the port asked for; a binding on port 0 gets another from the system
    bool FActive = false;
    // Bumped whenever the bindings are replaced, so a read loop notices that a
    // handler rebound underneath it.
    quint64 FGeneration = 0;
    TAddressSource FAddressSource;
};
