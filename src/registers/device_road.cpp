#include "registers/device_road.h"

#include <utility>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "base/rich_edit_ctrl.h"
#include "link/comm_ctrl.h"
#include "link/modbus_frame.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/response_decoder.h"
#include "registers/search_results.h"
#include "registers/send_interval.h"

namespace {

const QString kNoDeviceForWrite = QStringLiteral("Please select device ID first.");
const QString kNoDeviceForRead = QStringLiteral("请先选择设备ID");
const QString kNoDeviceForRefresh = QStringLiteral("请选择设备ID");
const QString kTimeOut = QStringLiteral("数据超时 ");

void warn(TRichEditCtrl *log, const QString &text) {
    if (log) log->AddWarn(text);
}

void hint(TRichEditCtrl *log, const QString &text) {
    if (log) log->AddHint(text);
}

// The device-name read of the serial search, for an address the register map
// has no template for (it is built only once the product kind is known).
TDataBind searchTemplate(quint16 address) {
    TDataBind t;
    t.DevId = quint8(address);
    t.FunCodeR = FcReadHoldingRegisters;
    t.StartAddr = TRegisterMap::KeyDeviceName;
    t.Len = 16;
    t.DataType = TDtaType::Tdata;
    return t;
}

}  // namespace

TDeviceRoad::TDeviceRoad(TModbusLink &serial, TModbusLink &network, TRegisterMap &map, TParamGridModel &grid,
                         QObject *parent)
    : QObject(parent),
      FSerial(serial),
      FNetwork(network),
      FMap(map),
      FGrid(grid),
      FDecoder(std::make_unique<TResponseDecoder>()),
      FSearchResults(std::make_unique<TSearchResultsModel>()) {
    TimerSend.setObjectName(QStringLiteral("TimerSend"));
    tmrRefresh.setObjectName(QStringLiteral("tmrRefresh"));
    connect(&TimerSend, &QTimer::timeout, this, &TDeviceRoad::TimerSendTimer);
    connect(&tmrRefresh, &QTimer::timeout, this, &TDeviceRoad::tmrRefreshTimer);
    tmrRefresh.setInterval(RefreshIntervalMs);
    TimerSend.setInterval(FirstSendIntervalMs);
    TimerSend.start();
    listenTo(serial);
    listenTo(network);
    // Another controller, or another line to it: nothing read before is its.
    TProcessState &ps = processState();
    const auto forgetController = [this] {
        m_points.forgetAll();
        // What the previous controller left unanswered is no news of this one:
        // a read cut short by the change is not reported as unanswered.
        for (TParamGridRow *row : std::as_const(m_unread))
            for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
        m_unread.clear();
        m_unreadBlocks.clear();
        m_timedOutReads.clear();
        m_forgotten = true;
    };
    connect(&ps, &TProcessState::currentDevIdChanged, this, forgetController);
    connect(&ps, &TProcessState::currentDevIpChanged, this, forgetController);
    connect(&ps, &TProcessState::serialModeChanged, this, forgetController);
    connect(&ps, &TProcessState::productKindChanged, this, forgetController);
    // The same controller on a port closed or opened anew: what it did not
    // answer is still said when the read ends.
    if (auto *comm = qobject_cast<TCommCtrl *>(&serial))
        connect(comm, &TCommCtrl::openStatusChanged, this, [this] { m_points.forgetAll(); });
}

TDeviceRoad::~TDeviceRoad() = default;

void TDeviceRoad::listenTo(TModbusLink &link) {
    connect(&link, &TModbusLink::OnRcvModbus, this,
            [this, &link](const TrModbusRtuRcv &rcv) { ReceiveDataAndShow(&link, rcv); });
    // Whatever waits for an answer on a link that is gone waits in vain.
    connect(&link, &TModbusLink::linkLost, this, [this, &link] {
        if (!FQueue.isEmpty())
            warn(link.LogCtrl(), resStr(QStringLiteral("resRequestsDropped")).arg(FQueue.count()));
        clearQueue();
        // What was read over it can no longer be renewed.
        m_points.markAllStale();
        endRead();
    });
    connect(&link, &TModbusLink::deviceLookedUp, this, &TDeviceRoad::deviceLookedUp);
    connect(&link, &TModbusLink::frameDropped, this, [this, &link](const TAnswerAssembler::TEvent &event) {
        if (&link != &this->link()) return;
        // Once the link is done with what arrived: its log says what it
        // dropped and how the line's silence grew before the read is made
        // again, and the read goes out under that silence.
        QMetaObject::invokeMethod(this, [this, event] { lateAnswerDropped(event); }, Qt::QueuedConnection);
    });
    connect(&link, &TModbusLink::answersSuspect, this, [this, &link] {
        if (&link != &this->link()) return;
        // Shown greyed until the second read brings them back fresh.
        answersSuspect();
        readSuspectAgain();
    });
}

void TDeviceRoad::readSuspectAgain() {
    if (m_answeredReads.isEmpty()) return;
    const QList<TDataBind> again = std::exchange(m_answeredReads, {});
    hint(modeLogCtrl(), resStr(QStringLiteral("resReadingAgain")).arg(again.size()));
    readAgain(again);
}

void TDeviceRoad::readAgain(const QList<TDataBind> &reads) {
    const bool wasEmpty = FQueue.isEmpty();
    for (const TDataBind &read : reads) {
        auto req = std::make_unique<TDataBind>(read);
        req->Status = TOrderStatus::osUnExecuted;
        req->FailCount = 0;
        // A row whose second read gets no answer shows nothing rather than a suspect value.
        if (req->Row && !m_unread.contains(req->Row)) m_unread.append(req->Row);
        push(std::move(req));
        ++FReadTotal;
    }
    if (wasEmpty) setProgressVisible(true);
    sendIfIdle();
}

void TDeviceRoad::lateAnswerDropped(const TAnswerAssembler::TEvent &event) {
    if (m_timedOutReads.isEmpty() || event.kind != TAnswerAssembler::TKind::Noise) return;
    const std::optional<TrModbusRtuRcv> rcv = parseRtuResponse(event.bytes);
    if (!rcv) return;
    // The oldest read it fits: late answers keep the order of their requests.
    for (qsizetype i = 0; i < m_timedOutReads.size(); ++i) {
        const TDataBind &read = m_timedOutReads[i];
        if (!TResponseDecoder::answers(read, *rcv) && !TResponseDecoder::exceptionTo(read, *rcv)) continue;
        // The controller did answer, only too late to be taken: asked once
        // more, under the silence the line keeps now, it answers in time.
        // Once per read: a controller that is always late stays unanswered.
        const TDataBind late = m_timedOutReads.takeAt(i);
        m_readAgainForLate << TPointStates::pointId(late);
        hint(modeLogCtrl(), resStr(QStringLiteral("resLateAnswerReadAgain"))
                                .arg(blockName(late), BufToHexStr(late.ToSendBuf, QStringLiteral(" ")).trimmed()));
        readAgain({late});
        return;
    }
}

TModbusLink &TDeviceRoad::link() const { return processState().serialMode() ? FSerial : FNetwork; }

TRichEditCtrl *TDeviceRoad::serialLogCtrl() const { return FSerial.LogCtrl(); }

TRichEditCtrl *TDeviceRoad::modeLogCtrl() const { return link().LogCtrl(); }

bool TDeviceRoad::tracksPoint(const TDataBind &request) {
    return request.Opera == TOpera::Tread && processState().linkMode() == TProcessState::LinkModbus;
}

void TDeviceRoad::abandonQueuedReads() {
    // Requests queued for what was forgotten answer for nobody now.
    if (m_forgotten) return;
    for (int i = 0; i < FQueue.count(); ++i)
        if (const TDataBind *r = FQueue.at(i); r && tracksPoint(*r)) unanswered(*r);
}

void TDeviceRoad::unanswered(const TDataBind &request) {
    m_points.setUnanswered(TPointStates::pointId(request));
    // Grid rows are named by endRead() from the rows the read still misses.
    // A refresh round says its time-outs as they come and is not summed up.
    if (!request.Row && !request.IsRefresh && !m_unreadBlocks.contains(blockName(request)))
        m_unreadBlocks << blockName(request);
}

void TDeviceRoad::answersSuspect() {
    for (const QString &id : std::as_const(m_answeredThisRead)) m_points.markStale(id);
}

int TDeviceRoad::refreshStuckAfterMs() const {
    return (TimeOutTicks + 1) * qMax(TimerSend.interval(), FirstSendIntervalMs) + RefreshStuckMarginMs;
}

void TDeviceRoad::clearQueue() {
    abandonQueuedReads();
    FQueue.clear();
    m_answeredReads.clear();
    m_timedOutReads.clear();
    FSerial.abandonRequest();
    FNetwork.abandonRequest();
    // The read is over now, not at the next tick: a read started before that
    // is a read of its own.
    setProgressVisible(false);
}

void TDeviceRoad::endRead() {
    m_answeredThisRead.clear();
    // An answer that comes after the read has been summed up is no news of it.
    m_timedOutReads.clear();
    m_readAgainForLate.clear();
    if (m_unread.isEmpty() && m_unreadBlocks.isEmpty()) return;
    // A row the read did not answer shows no value rather than the last
    // read's as if it were fresh.
    QStringList captions;
    for (TParamGridRow *row : std::as_const(m_unread)) {
        for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
        captions << row->caption(0);
    }
    m_unread.clear();
    captions << m_unreadBlocks;
    m_unreadBlocks.clear();
    warn(modeLogCtrl(), resStr(QStringLiteral("resRowsNotRead")).arg(captions.join(QStringLiteral(", "))));
}

void TDeviceRoad::shutDown() {
    TimerSend.stop();
    tmrRefresh.stop();
    clearQueue();
}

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
    if (link().makeReady(TModbusLink::TPurpose::Check) == TModbusLink::TReadiness::Refused) return false;
    if (ps.currentDevId() == 0) {
        warn(serialLogCtrl(), kNoDeviceForWrite);
        return false;
    }
    return true;
}

void TDeviceRoad::sendIfIdle() {
    const TDataBind *head = FQueue.head();
    if (head && head->Status == TOrderStatus::osWaitResult) return;
    TimerSendTimer();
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
        endRead();
        return;
    }
    const TProcessState &ps = processState();
    const int funCode = frameFunCode(head->ToSendBuf).value_or(0);
    TimerSend.setInterval(sendIntervalMs(ps.serialMode(), ps.linkMode(), funCode, head->Len, sendStepBaud(FBaudText)));

    switch (ps.linkMode()) {
    case TProcessState::LinkSearch: {
        // The search sends and forgets: answers are taken as they come.
        FSerial.sendRequest(head->ToSendBuf);
        // A search over a range ends with its own last address.
        const bool last = head->DevId == TRegisterMap::kSearchLast || FQueue.count() == 1;
        FQueue.takeHead();
        if (last) setSearchRunning(false);
        break;
    }
    case TProcessState::LinkModbus:
        if (head->Status == TOrderStatus::osUnExecuted) {
            // A frame the link does not take needs nothing more: its request
            // runs into its time-out.
            link().sendRequest(head->ToSendBuf);
            head->Status = TOrderStatus::osWaitResult;
        } else if (head->Status == TOrderStatus::osWaitResult) {
            if (++head->FailCount >= TimeOutTicks) timeOut(FQueue.takeHead());
        }
        break;
    default:
        // The firmware upgrade has the serial line.
        break;
    }
}

void TDeviceRoad::timeOut(std::unique_ptr<TDataBind> request) {
    // An answer that still comes is late: it answers nothing any more.
    link().abandonRequest();
    warn(modeLogCtrl(), kTimeOut + BufToHexStr(request->ToSendBuf, QStringLiteral(" ")));
    if (tracksPoint(*request)) {
        unanswered(*request);
        if (!m_readAgainForLate.contains(TPointStates::pointId(*request))) m_timedOutReads.append(*request);
    }
    // Only a write of an output moved its switch. A read of the outputs has
    // the same write code in its binding, but setting a switch back for it
    // would show a state nobody asked for.
    if (request->Opera == TOpera::TWrite && request->FunCodeW == FcWriteSingleCoil)
        Q_EMIT switchTimedOut(request->ToSendBuf);
    request.reset();
    if (++FTimeOutCount > MaxTimeOutsInARow) {
        // The device is gone: stop talking to it, and say so. Auto refresh
        // stops with its switch, or the switch would show a refresh that
        // sends nothing.
        warn(modeLogCtrl(),
             resStr(QStringLiteral("resQueueEmptied")).arg(FTimeOutCount).arg(FQueue.count()));
        clearQueue();
        // The controller has stopped answering: what it gave before is old.
        m_points.markAllStale();
        FTimeOutCount = 0;
        if (tmrRefresh.isActive()) {
            warn(modeLogCtrl(), resStr(QStringLiteral("resAutoRefreshStopped")));
            switchAutoRefreshOff();
        }
        endRead();
    }
}

void TDeviceRoad::ReceiveDataAndShow(QObject *Sender, const TrModbusRtuRcv &AData) {
    // Requests go over the link of the mode; the other one answers none of them.
    if (Sender && Sender != &link()) return;
    if (processState().linkMode() == TProcessState::LinkSearch) {
        searchAnswer(AData);
        return;
    }
    if (FQueue.isEmpty()) return;
    // Any frame is a sign of life.
    FTimeOutCount = 0;
    const TDataBind *head = FQueue.head();
    // Only an answer to the request in flight counts; before anything was
    // sent it belongs to nobody.
    if (head->Status != TOrderStatus::osWaitResult) return;

    if (const std::optional<quint8> code = TResponseDecoder::exceptionTo(*head, AData)) {
        // The controller refuses. The next request goes out at the next tick,
        // not at once.
        warn(modeLogCtrl(), TResponseDecoder::exceptionText(*head, *code));
        const std::unique_ptr<TDataBind> refused = FQueue.takeHead();
        if (tracksPoint(*refused)) {
            m_points.setRefused(TPointStates::pointId(*refused), *code);
            // Refused is said already, and is no "not read (no answer)".
            if (TParamGridRow *row = refused->Row; row && m_unread.removeOne(row))
                for (int e = 0; e < row->editorCount(); ++e) row->clearCell(e);
            if (!refused->Row) m_unreadBlocks.removeOne(blockName(*refused));
        }
        Q_EMIT requestSettled(false);
        return;
    }
    if (!TResponseDecoder::answers(*head, AData)) {
        // Not this request's answer: it is dropped, and the request waits on
        // for its own.
        QByteArray frame;
        frame.append(char(AData.DevId));
        frame.append(char(AData.FunCode));
        warn(modeLogCtrl(), resStr(QStringLiteral("resAnswerWrongLength"))
                                .arg(BufToHexStr(frame + AData.Value, QStringLiteral(" "))));
        return;
    }

    if (head->Opera != TOpera::TWrite) {
        // Counted against what was really queued: the register map of a kind
        // and its options decide how many reads a full read is.
        if (const std::optional<int> p = TResponseDecoder::progress(FReadTotal, FQueue.count()))
            Q_EMIT progressChanged(qBound(0, *p, 100));
    }
    // Out of the queue before anything is shown: whatever a listener does,
    // the answered request is done with, also when showing fails.
    const std::unique_ptr<TDataBind> done = FQueue.takeHead();
    if (done->Opera == TOpera::TWrite) done->Status = TOrderStatus::osSuccess;
    else m_answeredReads.append(*done);
    if (done->Opera != TOpera::TWrite) {
        // Read once more after a time-out, and answered now: it was read.
        if (done->Row) m_unread.removeOne(done->Row);
        else m_unreadBlocks.removeOne(blockName(*done));
    }
    FDecoder->show(*done, AData);
    if (tracksPoint(*done)) {
        const QString id = TPointStates::pointId(*done);
        m_points.setFresh(id, AData.Value, done->ToSendBuf);
        m_answeredThisRead << id;
    }
    Q_EMIT requestSettled(true);
    sendIfIdle();
}

void TDeviceRoad::searchAnswer(const TrModbusRtuRcv &AData) {
    const std::optional<TResponseDecoder::TSearchAnswer> answer = TResponseDecoder::searchAnswer(AData);
    if (!answer) return;
    const TSearchResultsModel::TRow *current = FSearchResults->currentRow();
    if (!current || current->DevID != answer->devId) {
        FSearchResults->append(answer->devId, answer->name);
        Q_EMIT deviceCountTextChanged(QString::number(FSearchResults->rowCount()));
    }
    if (answer->devId == TRegisterMap::kSearchLast) processState().setLinkMode(TProcessState::LinkModbus);
}

void TDeviceRoad::dxBarLargeButtonQueryClick() {
    if (processState().serialMode()) UartQueryData();
    else TCPQueryData();
}

void TDeviceRoad::UartQueryData() {
    if (FSerial.makeReady(TModbusLink::TPurpose::Read) == TModbusLink::TReadiness::Refused) return;
    const int devId = processState().currentDevId();
    if (devId == 0) {
        warn(serialLogCtrl(), kNoDeviceForRead);
        return;
    }
    QueryData(devId);
}

void TDeviceRoad::TCPQueryData() {
    // The network reads also the device address 0, as it has always done.
    if (FNetwork.makeReady(TModbusLink::TPurpose::Read) == TModbusLink::TReadiness::Refused) return;
    QueryData(processState().currentDevId());
}

void TDeviceRoad::queueRead(const TDataBind &binding, int devId, quint8 requestDevId, bool isRefresh, bool copyRow) {
    std::unique_ptr<TDataBind> req = makeRequest(binding, devId, TOpera::Tread, isRefresh, copyRow);
    req->DevId = requestDevId;
    // A value read before is the previous read's until this one renews it.
    // A refresh round leaves its values as they are: it renews them within a
    // moment, and greying them each round would only flicker.
    if (!isRefresh && tracksPoint(*req)) m_points.markStale(TPointStates::pointId(*req));
    push(std::move(req));
    ++FReadTotal;
}

void TDeviceRoad::push(std::unique_ptr<TDataBind> request) {
    m_forgotten = false;
    if (FQueue.isEmpty()) {
        FReadTotal = 0;
        m_answeredReads.clear();
    }
    FQueue.push(std::move(request));
}

void TDeviceRoad::QueryData(int vDevId) {
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkModbus);
    const auto current = quint8(ps.currentDevId() & 0xFF);
    for (TParamGridRow *row : FGrid.rows()) {
        if (!row->exists()) continue;
        queueRead(*row->binding(), vDevId, current, false, true);
        if (!m_unread.contains(row)) m_unread.append(row);
    }
    for (const auto &[key, entry] : FMap.FDataDictionary) queueRead(*entry, vDevId, quint8(vDevId), false, false);
    sendIfIdle();
    setProgressVisible(true);
}

void TDeviceRoad::setAutoRefresh(bool on) {
    m_refreshIdleTicks = 0;
    m_refreshStuckHead.reset();
    m_refreshStuckSince.invalidate();
    if (on) tmrRefresh.start();
    else tmrRefresh.stop();
}

void TDeviceRoad::switchAutoRefreshOff() {
    m_refreshIdleTicks = 0;
    m_refreshStuckHead.reset();
    m_refreshStuckSince.invalidate();
    tmrRefresh.stop();
    Q_EMIT autoRefreshSwitchedOff();
}

void TDeviceRoad::tmrRefreshTimer() {
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkModbus);
    switch (link().makeReady(TModbusLink::TPurpose::Refresh)) {
    case TModbusLink::TReadiness::Refused:
        switchAutoRefreshOff();
        return;
    case TModbusLink::TReadiness::Pending:
        // A connection that does not come up ends the refresh with a word
        // rather than ticking on without a request.
        if (m_refreshIdleTicks++ == 0)
            hint(modeLogCtrl(), resStr(QStringLiteral("resRefreshWaitsForLink")).arg(ps.currentDevIp()));
        if (m_refreshIdleTicks > MaxTimeOutsInARow) {
            warn(modeLogCtrl(), resStr(QStringLiteral("resRefreshNoLink")).arg(ps.currentDevIp()));
            switchAutoRefreshOff();
        }
        return;
    case TModbusLink::TReadiness::Ready:
        break;
    }
    const int devId = ps.currentDevId();
    if (devId == 0) {
        warn(modeLogCtrl(), kNoDeviceForRefresh);
        switchAutoRefreshOff();
        return;
    }
    m_refreshIdleTicks = 0;
    // A tick that finds requests still queued adds none: refresh reads never
    // pile up. A queue whose head does not move for longer than any request
    // can wait is stuck, and the refresh says so and ends. The verdict is a
    // time, not a count of ticks: at a short interval ten ticks pass while
    // one answer is still on its way.
    if (!FQueue.isEmpty()) {
        const TDataBind *head = FQueue.head();
        if (m_refreshStuckHead != FQueue.headMoves() || !m_refreshStuckSince.isValid()) {
            m_refreshStuckHead = FQueue.headMoves();
            m_refreshStuckSince.start();
            return;
        }
        if (m_refreshStuckSince.elapsed() > refreshStuckAfterMs()) {
            warn(modeLogCtrl(), resStr(QStringLiteral("resRefreshQueueStuck"))
                                    .arg(BufToHexStr(head->ToSendBuf, QStringLiteral(" "))));
            switchAutoRefreshOff();
        }
        return;
    }
    m_refreshStuckHead.reset();
    m_refreshStuckSince.invalidate();
    for (const auto &[key, entry] : FMap.FDataDictionary)
        if (entry->IsRefresh) queueRead(*entry, devId, quint8(devId), true, false);
    // The round starts now, as every producer's does. Left to the send timer
    // it would wait up to one read time-out, and the values would lag twice
    // the interval the operator set. The queue was empty, so this run counts
    // as a tick for no waiting request.
    sendIfIdle();
}

void TDeviceRoad::ActionUartSearch(quint16 first, quint16 last) {
    // A search that cannot start leaves the address box and the count as they were.
    if (FSerial.makeReady(TModbusLink::TPurpose::Read) == TModbusLink::TReadiness::Refused) return;
    Q_EMIT deviceCountTextChanged(QStringLiteral("0"));
    Q_EMIT addressListShown();
    FSearchResults->clear();
    clearQueue();
    TProcessState &ps = processState();
    ps.setLinkMode(TProcessState::LinkSearch);
    ps.setCurrentDevId(0);
    for (quint16 a = qMax(first, TRegisterMap::kSearchFirst); a <= qMin(last, TRegisterMap::kSearchLast); ++a) {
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

void TDeviceRoad::enqueueRead(const TDataBind &binding, bool copyRow) {
    const int devId = processState().currentDevId();
    queueRead(binding, devId, quint8(devId & 0xFF), false, copyRow);
    sendIfIdle();
}

void TDeviceRoad::enqueueWrite(const TDataBind &binding, const QByteArray &frame, bool copyRow) {
    std::unique_ptr<TDataBind> req =
        makeRequest(binding, processState().currentDevId(), TOpera::TWrite, false, copyRow);
    req->ToSendBuf = frame;
    push(std::move(req));
    sendIfIdle();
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
