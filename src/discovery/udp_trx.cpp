#include "discovery/udp_trx.h"

#include "discovery/datagram_text.h"
#include "discovery/udp_binding.h"
#include "discovery/udp_svr.h"

// The server lives exactly as long as the transceiver, so a datagram can never
// reach a transceiver that is gone.
TUdpTrx::TUdpTrx(QObject *AOwner) : TTrx(AOwner), FUdpSvr(new TUdpSvr(this)) {
    connect(FUdpSvr, &TUdpSvr::OnUDPRead, this, &TUdpTrx::DoUDPRead);
}

TUdpTrx::~TUdpTrx() = default;

void TUdpTrx::SetTrxParam(const TrUdpTrxParam *ApParam) {
    if (!ApParam) return;
    FsSearchWord = ApParam->_sSearchWord;
    FiSearchPort = ApParam->_iSearchPort;
}

void TUdpTrx::Search() { FUdpSvr->SearchDev(TSearchOrder::EncodeToSend(FsSearchWord), FiSearchPort); }

TRichEditCtrl *TUdpTrx::CreatLogCtrl(TLogModel *ARichEdit) { return FUdpSvr->CreatLogCtrl(ARichEdit); }

void TUdpTrx::DoUDPRead(const QByteArray &AData, const TUdpBinding &ABinding) {
    const QString text = datagramToText(AData);
    if (Devices().GetDevByPeer(ABinding)) return;
    PerformParseSearch(text, ABinding);
}
