#pragma once
#include <QByteArray>
#include <QString>

#include "discovery/trx.h"

class TLogModel;
class TRichEditCtrl;
class TUdpSvr;

struct TrUdpTrxParam {
    QString _sSearchWord;
    quint16 _iSearchPort = 0;
    quint16 _iBindPort = 0;  // not used: the bindings always use the search port
};

// The transceiver on UDP: broadcasts the search word on the search port from
// every local address and turns the answers into devices, one per source
// address and port.
class TUdpTrx : public TTrx {
    Q_OBJECT
public:
    explicit TUdpTrx(QObject *AOwner = nullptr);
    ~TUdpTrx() override;

    static QString DefaultSearchWord() { return QStringLiteral("NET-IO"); }
    static constexpr quint16 DefaultSearchPort = 48899;

    void SetTrxParam(const TrUdpTrxParam *ApParam);
    // Binds if needed and broadcasts the search word; answers arrive later.
    void Search();
    TRichEditCtrl *CreatLogCtrl(TLogModel *ARichEdit);

    TUdpSvr *UdpSvr() const { return FUdpSvr; }
    QString sSearchWord() const { return FsSearchWord; }
    quint16 iSearchPort() const { return FiSearchPort; }

    // Every datagram the server receives: a source already listed is ignored,
    // anything else may be an answer.
    void DoUDPRead(const QByteArray &AData, const TUdpBinding &ABinding);

private:
    TUdpSvr *FUdpSvr;
    QString FsSearchWord = DefaultSearchWord();
    quint16 FiSearchPort = DefaultSearchPort;
};
