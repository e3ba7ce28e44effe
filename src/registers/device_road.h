#pragma once
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

#include "base/rich_edit_ctrl.h"
#include "registers/send_queue.h"

class TCommCtrl;
class TTcpLink;
class TParamGridModel;
class TParamGridRow;
class TRegisterMap;
class TResponseDecoder;
class TSearchResultsModel;

// The road every Modbus request of the main window takes: the send queue with
// its send timer and time-outs, the read command, auto refresh and the serial
// address search. Exactly one request is in flight at a time; the decoder
// (decoder()) takes the head out when its answer arrives and runs the send
// step for the next one.
class TDeviceRoad : public QObject {
    Q_OBJECT
public:
    // More time-outs in a row than this empty the queue.
    static constexpr int MaxTimeOutsInARow = 5;
    // Ticks a sent request waits for its answer.
    static constexpr int TimeOutTicks = 3;
    static constexpr int FirstSendIntervalMs = 10;
    static constexpr int RefreshIntervalMs = 1000;

    TDeviceRoad(TCommCtrl &comm, TTcpLink &tcp, TRegisterMap &map, TParamGridModel &grid,
                QObject *parent = nullptr);
    ~TDeviceRoad() override;

    // The window's own console (network-mode warnings, frames sent on TCP).
    // Serial-mode warnings go to the serial link's console.
    void setMainLogCtrl(TRichEditCtrl *ctrl) { FMainLog = ctrl; }

    // The text of the baud list "波特率", read at every send step.
    void setBaudText(const QString &text) { FBaudText = text; }
    QString baudText() const { return FBaudText; }

    TSendQueue FQueue;
    // Always running; its interval is set anew by every send step.
    QTimer TimerSend;
    // Runs while auto refresh is on.
    QTimer tmrRefresh;

    TCommCtrl &comm() const { return FComm; }
    TTcpLink &tcp() const { return FTcp; }
    TRegisterMap &registerMap() const { return FMap; }
    TResponseDecoder &decoder() const { return *FDecoder; }
    // ClientDataSet1: the serial search's results.
    TSearchResultsModel &searchResults() const { return *FSearchResults; }

    // Time-outs since the last frame that reached the decoder.
    int timeOutCount() const { return FTimeOutCount; }
    void resetTimeOutCount() { FTimeOutCount = 0; }

    // The send-readiness check every writer runs first: a link is usable and
    // a device address is chosen. False: the reason has been logged.
    bool CheckSendReady();

    // One run of the send step (the send timer's tick; producers and the
    // decoder call it directly too, and every run counts as a tick).
    void TimerSendTimer();

    // "读取参数"
    void dxBarLargeButtonQueryClick();
    void UartQueryData();
    void TCPQueryData();
    // Queues a full read of the device at vDevId: the grid's rows, then the
    // device-data dictionary; runs the send step.
    void QueryData(int vDevId);

    // The auto-refresh switch "自动刷新" and the refresh tick.
    void setAutoRefresh(bool on);
    bool autoRefresh() const { return tmrRefresh.isActive(); }
    void tmrRefreshTimer();

    // "搜索" and "停止" of the serial address search.
    void ActionUartSearch();
    void ActionUartStop();
    bool searchRunning() const { return FSearchRunning; }

    // Queues a write (after the caller's readiness check): a request made from
    // `binding` with the current device address, `frame` as its prepared frame
    // (no CRC), its grid row when `copyRow`; then runs the send step.
    void enqueueWrite(const TDataBind &binding, const QByteArray &frame, bool copyRow);
    // The same for a grid row's binding (the row is copied) or a dictionary
    // entry by key. False, and nothing queued, when there is no such binding.
    bool enqueueWrite(TParamGridRow *row, const QByteArray &frame);
    bool enqueueWrite(quint16 dictionaryKey, const QByteArray &frame);

    // Drops every request without a word (mode switch, port closed, link gone).
    void clearQueue();

    // Where a warning goes: the serial link's console in serial mode, the
    // window's in network mode.
    TRichEditCtrl *modeLogCtrl() const;
    TRichEditCtrl *serialLogCtrl() const;
    TRichEditCtrl *mainLogCtrl() const { return FMainLog; }

Q_SIGNALS:
    // The read progress bar is shown while a read is queued and hidden when
    // the queue has run empty.
    void progressVisibleChanged(bool visible);
    // An output switching got no answer: the switch goes back to what it showed.
    void switchTimedOut(const QByteArray &toSendBuf);
    // Auto refresh could not go on: the switch "自动刷新" goes off.
    void autoRefreshSwitchedOff();
    // The search button: "停止" while requests of the search are being sent,
    // "搜索" otherwise.
    void searchRunningChanged(bool running);
    // The device-count label of the device strip.
    void deviceCountTextChanged(const QString &text);
    // A search started: the device strip shows the address list instead of the
    // address edit, and the list's text is cleared.
    void addressListShown();

private:
    void timeOut(std::unique_ptr<TDataBind> request);
    void sendHead(TDataBind &head);
    void setSearchRunning(bool running);
    void setProgressVisible(bool visible);
    void queueRead(const TDataBind &binding, int devId, quint8 requestDevId, bool isRefresh, bool copyRow);

    TCommCtrl &FComm;
    TTcpLink &FTcp;
    TRegisterMap &FMap;
    TParamGridModel &FGrid;
    QPointer<TRichEditCtrl> FMainLog;
    std::unique_ptr<TResponseDecoder> FDecoder;
    std::unique_ptr<TSearchResultsModel> FSearchResults;
    QString FBaudText = QStringLiteral("9600");
    int FTimeOutCount = 0;
    bool FSearchRunning = false;
    bool FProgressVisible = false;
};
