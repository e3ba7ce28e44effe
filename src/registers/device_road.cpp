#include "registers/device_road.h"

#include "base/process_state.h"
#include "base/rich_edit_ctrl.h"
#include "link/comm_ctrl.h"
#include "link/modbus_frame.h"
#include "link/tcp_link.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"
#include "registers/search_results.h"
#include "registers/send_interval.h"

namespace {

const QString kPortNotOpen = QStringLiteral("串口未打开");
const QString kNoDeviceForWrite = QStringLiteral("Please select device ID first.");
const QString kNoDeviceForRead = QStringLiteral("请先选择设备ID");
const QString kNoDeviceForRefresh = QStringLiteral("请选择设备ID");
const QString kTimeOut = QStringLiteral("数据超时 ");

void warn(TRichEditCtrl *log, const QString &text) {
    if (log) log->AddWarn(text);
}

// The device-name read of the serial search, for an address the register map
// has no template for (it is built only once the product kind is known).
TDataBind searchTemplate(quint16 address) {
    TDataBind t;
    t.DevId = quint8(address);
    t.FunCodeR = 3;
    t.StartAddr = TRegisterMap::KeyDeviceName;
    t.Len = 16;
    t.DataType = TDtaType::Tdata;
    return t;
}

}  // namespace

TDeviceRoad::TDeviceRoad(TCommCtrl &comm, TTcpLink &tcp, TRegisterMap &map, TParamGridModel &grid, QObject *parent)
    : QObject(parent),
      FComm(comm),
      FTcp(tcp),
      FMap(map),
      FGrid(grid),
      FDecoder(std::make_unique<TResponseDecoder>(*this)),
      FSearchResults(std::make_unique<TSearchResultsModel>()) {
    TimerSend.setObjectName(QStringLiteral("TimerSend"));
    tmrRefresh.setObjectName(QStringLiteral("tmrRefresh"));
    connect(&TimerSend, &QTimer::timeout, this, &TDeviceRoad::TimerSendTimer);
    connect(&tmrRefresh, &QTimer::timeout, this, &TDeviceRoad::tmrRefreshTimer);
    tmrRefresh.setInterval(RefreshIntervalMs);
    TimerSend.setInterval(FirstSendIntervalMs);
    TimerSend.start();

    connect(&comm, &TCommCtrl::OnRcvModbus, this,
            [this](const TrModbusRtuRcv &rcv) { FDecoder->ReceiveDataAndShow(&FComm, rcv); });
    connect(&tcp, &TTcpLink::OnRcvModbus, this,
            [this](const TrModbusRtuRcv &rcv) { FDecoder->ReceiveDataAndShow(&FTcp, rcv); });
    // Whatever waits for an answer on a link that is gone waits in vain.
    connect(&tcp, &TTcpLink::Disconnected, this, &TDeviceRoad::clearQueue);
    connect(&comm, &TCommCtrl::portLost, this, &TDeviceRoad::clearQueue);
}

TDeviceRoad::~TDeviceRoad() = default;

TRichEditCtrl *TDeviceRoad::serialLogCtrl() const { return FComm.LogCtrl(); }

TRichEditCtrl *TDeviceRoad::modeLogCtrl() const {
    return processState().serialMode() ? serialLogCtrl() : FMainLog.data();
}

void TDeviceRoad::clearQueue() { FQueue.clear(); }

void TDeviceRoad::setProgressVisible(bool visible) {
    if (FProgressVisible == visible) return;
    FProgressVisible = visible;
    Q_EMIT progressVisibleChanged(visible);
}

void TDeviceRoad::setSearchRunning(bool running) {
    if (FSearchRunning == running) return;
    FSearchRunning = running;
    Q_EMIT searchRunningChanged(running);
}

bool TDeviceRoad::CheckSendReady() {
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkModbus);
    if (ps.serialMode()) {
        if (!FComm.OpenStatus()) {
            warn(serialLogCtrl(), kPortNotOpen);
            return false;
        }
    } else if (!FTcp.isConnected() && !FTcp.ConnectForCheck()) {
        return false;
    }
    if (ps.currentDevId() == 0) {
        warn(serialLogCtrl(), kNoDeviceForWrite);
        return false;
    }
    return true;
}

void TDeviceRoad::TimerSendTimer() {
    TimerSend.stop();
    // Whatever happens below, the timer runs on.
    struct Restart {
        QTimer &timer;
        ~Restart() { timer.start(); }
    } restart{TimerSend};

    TDataBind *head = FQueue.head();
    if (!head) {
        setProgressVisible(false);
        return;
    }
    const TProcessState &ps = processState();
    const int funCode = head->ToSendBuf.size() > 1 ? quint8(head->ToSendBuf[1]) : 0;
    TimerSend.setInterval(sendIntervalMs(ps.serialMode(), ps.linkMode(), funCode, head->Len, sendStepBaud(FBaudText)));

    switch (ps.linkMode()) {
    case TProcessState::LinkSearch: {
        // The search sends and forgets: answers are taken as they come.
        FComm.SendUartParam(head->ToSendBuf);
        const bool last = head->DevId == TRegisterMap::kSearchLast;
        FQueue.takeHead();
        if (last) setSearchRunning(false);
        break;
    }
    case TProcessState::LinkModbus:
        if (head->Status == TOrderStatus::osUnExecuted) {
            sendHead(*head);
        } else if (head->Status == TOrderStatus::osWaitResult) {
            if (++head->FailCount >= TimeOutTicks) timeOut(FQueue.takeHead());
        }
        break;
    default:
        // The firmware upgrade has the serial line.
        break;
    }
}

void TDeviceRoad::sendHead(TDataBind &head) {
    if (processState().serialMode()) {
        FComm.SendUartParam(head.ToSendBuf);
    } else {
        // A frame the socket does not take needs nothing more: its request
        // runs into its time-out.
        const QByteArray frame = appendCrc(head.ToSendBuf);
        FTcp.Send(frame);
        if (FMainLog) FMainLog->AddTx(BufToHexStr(frame, QStringLiteral(" ")), haUnknow);
    }
    head.Status = TOrderStatus::osWaitResult;
}

void TDeviceRoad::timeOut(std::unique_ptr<TDataBind> request) {
    warn(modeLogCtrl(), kTimeOut + BufToHexStr(request->ToSendBuf, QStringLiteral(" ")));
    // Only a write of an output moved its switch. A read of the outputs has
    // the same write code in its binding, but setting a switch back for it
    // would show a state nobody asked for.
    if (request->Opera == TOpera::TWrite && request->FunCodeW == 5) Q_EMIT switchTimedOut(request->ToSendBuf);
    request.reset();
    if (++FTimeOutCount > MaxTimeOutsInARow) {
        // The device is gone: stop talking to it. The auto-refresh switch keeps
        // its position.
        clearQueue();
        FTimeOutCount = 0;
        tmrRefresh.stop();
    }
}

void TDeviceRoad::dxBarLargeButtonQueryClick() {
    if (processState().serialMode()) UartQueryData();
    else TCPQueryData();
}

void TDeviceRoad::UartQueryData() {
    if (!FComm.OpenStatus()) {
        warn(serialLogCtrl(), kPortNotOpen);
        return;
    }
    const int devId = processState().currentDevId();
    if (devId == 0) {
        warn(serialLogCtrl(), kNoDeviceForRead);
        return;
    }
    QueryData(devId);
}

void TDeviceRoad::TCPQueryData() {
    if (!FTcp.isConnected() && !FTcp.ConnectForRead()) return;
    QueryData(processState().currentDevId());
}

void TDeviceRoad::queueRead(const TDataBind &binding, int devId, quint8 requestDevId, bool isRefresh, bool copyRow) {
    std::unique_ptr<TDataBind> req = makeRequest(binding, devId, TOpera::Tread, isRefresh, copyRow);
    req->DevId = requestDevId;
    FQueue.push(std::move(req));
}

void TDeviceRoad::QueryData(int vDevId) {
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkModbus);
    const auto current = quint8(ps.currentDevId() & 0xFF);
    for (TParamGridRow *row : FGrid.rows())
        if (row->exists()) queueRead(*row->binding(), vDevId, current, false, true);
    for (const auto &[key, entry] : FMap.FDataDictionary) queueRead(*entry, vDevId, quint8(vDevId), false, false);
    TimerSendTimer();
    setProgressVisible(true);
}

void TDeviceRoad::setAutoRefresh(bool on) {
    if (on) tmrRefresh.start();
    else tmrRefresh.stop();
}

void TDeviceRoad::tmrRefreshTimer() {
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkModbus);
    if (ps.serialMode() && !FComm.OpenStatus()) {
        warn(serialLogCtrl(), kPortNotOpen);
        tmrRefresh.stop();
        Q_EMIT autoRefreshSwitchedOff();
        return;
    }
    if (!ps.serialMode() && !FTcp.isConnected()) {
        // The tick only connects; the next one reads.
        FTcp.ConnectForRefresh();
        return;
    }
    const int devId = ps.currentDevId();
    if (devId == 0) {
        warn(serialLogCtrl(), kNoDeviceForRefresh);
        tmrRefresh.stop();
        Q_EMIT autoRefreshSwitchedOff();
        return;
    }
    // A tick that finds requests still queued adds none: refresh reads never pile up.
    if (!FQueue.isEmpty()) return;
    for (const auto &[key, entry] : FMap.FDataDictionary)
        if (entry->IsRefresh) queueRead(*entry, devId, quint8(devId), true, false);
}

void TDeviceRoad::ActionUartSearch() {
    // A search that cannot start leaves the address box and the count as they were.
    if (!FComm.OpenStatus()) {
        warn(serialLogCtrl(), kPortNotOpen);
        return;
    }
    Q_EMIT deviceCountTextChanged(QStringLiteral("0"));
    Q_EMIT addressListShown();
    FSearchResults->clear();
    clearQueue();
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkSearch);
    ps.setCurrentDevId(0);
    for (quint16 a = TRegisterMap::kSearchFirst; a <= TRegisterMap::kSearchLast; ++a) {
        const TDataBind *tmpl = FMap.searchTemplate(a);
        queueRead(tmpl ? *tmpl : searchTemplate(a), a, quint8(a), false, false);
    }
    setSearchRunning(true);
}

void TDeviceRoad::ActionUartStop() {
    clearQueue();
    processState().setLinkMode(TProcessState::LinkModbus);
    setSearchRunning(false);
}

void TDeviceRoad::enqueueWrite(const TDataBind &binding, const QByteArray &frame, bool copyRow) {
    std::unique_ptr<TDataBind> req =
        makeRequest(binding, processState().currentDevId(), TOpera::TWrite, false, copyRow);
    req->ToSendBuf = frame;
    FQueue.push(std::move(req));
    TimerSendTimer();
}

bool TDeviceRoad::enqueueWrite(TParamGridRow *row, const QByteArray &frame) {
    if (!row || !row->binding()) return false;
    enqueueWrite(*row->binding(), frame, true);
    return true;
}

bool TDeviceRoad::enqueueWrite(quint16 dictionaryKey, const QByteArray &frame) {
    const TDataBind *binding = FMap.dataBind(dictionaryKey);
    if (!binding) return false;
    enqueueWrite(*binding, frame, false);
    return true;
}
