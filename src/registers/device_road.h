#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <optional>

#include "base/rich_edit_ctrl.h"
#include "link/modbus_link.h"
#include "registers/point_states.h"
#include "registers/send_queue.h"

class TParamGridModel;
class TParamGridRow;
class TRegisterMap;
class TResponseDecoder;
class TSearchResultsModel;

// The road every Modbus request of the main window takes: the send queue with
// its send timer and time-outs, the pairing of each answer with the request
// in flight, the read command, auto refresh and the serial address search.
// Exactly one request is in flight at a time; when its answer arrives
// (ReceiveDataAndShow) the road takes it out, has the decoder show it and
// runs the send step for the next one. Requests go over the active link: the
// serial link in serial mode, the network link otherwise.
class TDeviceRoad : public QObject {
    Q_OBJECT
public:
    // More time-outs in a row than this empty the queue.
    static constexpr int MaxTimeOutsInARow = 5;
    // Ticks a sent request waits for its answer.
    static constexpr int TimeOutTicks = 3;
    static constexpr int FirstSendIntervalMs = 10;
    static constexpr int RefreshIntervalMs = 1000;
    // Beyond the longest a request waits for its answer (its time-out ticks at
    // the send step's interval), the time a queue's head may stand still
    // before auto refresh counts the queue as stuck.
    static constexpr int RefreshStuckMarginMs = 1000;

    TDeviceRoad(TModbusLink &serial, TModbusLink &network, TRegisterMap &map, TParamGridModel &grid,
                QObject *parent = nullptr);
    ~TDeviceRoad() override;

    // The window's own console (network-mode warnings, frames sent on TCP).
    // Serial-mode warnings go to the serial link's console.
    void setMainLogCtrl(TRichEditCtrl *ctrl) { FMainLog = ctrl; }

    // The text of the baud list "波特率", read at every send step.
    void setBaudText(const QString &text) { FBaudText = text; }
    QString baudText() const { return FBaudText; }

    // The link requests go over now, by the serial mode.
    TModbusLink &link() const;
    TModbusLink &serialLink() const { return FSerial; }
    TModbusLink &networkLink() const { return FNetwork; }
    TRegisterMap &registerMap() const { return FMap; }
    TResponseDecoder &decoder() const { return *FDecoder; }
    // ClientDataSet1: the serial search's results.
    TSearchResultsModel &searchResults() const { return *FSearchResults; }

    // The queue as it stands (FQueue), to look at; only the road changes it.
    const TSendQueue &queue() const { return FQueue; }
    // TimerSend (always running; its interval is set anew by every send step)
    // and tmrRefresh (running while auto refresh is on), to look at.
    const QTimer &sendTimer() const { return TimerSend; }
    const QTimer &refreshTimer() const { return tmrRefresh; }
    // Intervals as the property store remembers them.
    void setSendInterval(int ms) { TimerSend.setInterval(ms); }
    void setRefreshInterval(int ms) { tmrRefresh.setInterval(ms); }
    // The window closes: no timer runs any more and the queue is dropped.
    void shutDown();

    // What is known of every point this road reads: fresh, stale, refused,
    // unanswered or not read yet. Views read it; only the road sets it.
    TPointStates &points() { return m_points; }
    const TPointStates &points() const { return m_points; }
    // The answers of the read that is current may hold other requests'
    // answers (the line repeats or delivers late): what they brought is
    // stale until it has been read again.
    void answersSuspect();
    // How long auto refresh lets the head of the queue stand still before it
    // counts the queue as stuck: longer than the head can wait for its answer.
    int refreshStuckAfterMs() const;

    // Time-outs since the last frame that reached the road while a request was queued.
    int timeOutCount() const { return FTimeOutCount; }

    // The send-readiness check every writer runs first: a link is usable and
    // a device address is chosen. False: the reason has been logged.
    bool CheckSendReady();

    // One run of the send step: the send timer's tick, which counts towards
    // the time-out of the request in flight.
    void TimerSendTimer();
    // A send step for a request just queued: it starts at once on a free line,
    // and is no tick of the time-out of a request still waiting for its answer.
    void sendIfIdle();

    // The one entry for answers from either link: pairs the answer with the
    // request in flight, has the decoder show it, takes the request out and
    // runs the send step; serves the serial search while it runs. Sender is
    // not used.
    void ReceiveDataAndShow(QObject *Sender, const TrModbusRtuRcv &AData);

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

    // "搜索" and "停止" of the serial address search; the window searches
    // every address, a script may name a range.
    void ActionUartSearch(quint16 first = 1, quint16 last = 253);
    void ActionUartStop();
    bool searchRunning() const { return FSearchRunning; }

    // Queues a read of one binding for the current device address (its grid
    // row when `copyRow`) and runs the send step.
    void enqueueRead(const TDataBind &binding, bool copyRow);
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

    // Where a warning goes: the active link's console (the serial link's in
    // serial mode, the window's in network mode).
    TRichEditCtrl *modeLogCtrl() const;
    TRichEditCtrl *serialLogCtrl() const;
    TRichEditCtrl *mainLogCtrl() const { return FMainLog; }

Q_SIGNALS:
    // The read progress bar is shown while a read is queued and hidden when
    // the queue has run empty.
    void progressVisibleChanged(bool visible);
    // The read progress in percent after a read's answer.
    void progressChanged(int percent);
    // The request in flight was settled by the controller: answered, or
    // refused with an exception (`answered` false). A time-out settles nothing.
    void requestSettled(bool answered);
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
    // A link found its device by address: the device's web page can be offered.
    void deviceLookedUp(const QString &ip);

private:
    void timeOut(std::unique_ptr<TDataBind> request);
    // The reads still queued are given up: their points are unanswered.
    void abandonQueuedReads();
    // A read gave up: its point is unanswered, and the read's end names it.
    void unanswered(const TDataBind &request);
    // Whether a request's outcome says something about a point: a read of
    // the Modbus road, not a request of the serial search.
    static bool tracksPoint(const TDataBind &request);
    // A read has run out: the rows it did not answer are marked not read.
    void endRead();
    void searchAnswer(const TrModbusRtuRcv &AData);
    void setSearchRunning(bool running);
    void setProgressVisible(bool visible);
    void switchAutoRefreshOff();
    void queueRead(const TDataBind &binding, int devId, quint8 requestDevId, bool isRefresh, bool copyRow);
    void push(std::unique_ptr<TDataBind> request);
    void listenTo(TModbusLink &link);
    // The link saw its line repeat or delay answers: the reads answered
    // before may show another request's answer, so they are read again.
    void readSuspectAgain();
    // Queues these reads once more, behind what is queued.
    void readAgain(const QList<TDataBind> &reads);
    // The link dropped a frame: when it is the late answer to a read that
    // timed out in this read, that read is made once more.
    void lateAnswerDropped(const TAnswerAssembler::TEvent &event);

    TModbusLink &FSerial;
    TModbusLink &FNetwork;
    TRegisterMap &FMap;
    TParamGridModel &FGrid;
    QPointer<TRichEditCtrl> FMainLog;
    std::unique_ptr<TResponseDecoder> FDecoder;
    std::unique_ptr<TSearchResultsModel> FSearchResults;
    TSendQueue FQueue;
    QTimer TimerSend;
    QTimer tmrRefresh;
    QString FBaudText = QStringLiteral("9600");
    int FTimeOutCount = 0;
    // Reads queued since the queue last ran empty: the total the read progress counts against.
    int FReadTotal = 0;
    // Grid rows of the full read that have not been answered yet.
    QList<TParamGridRow *> m_unread;
    // Blocks outside the grid that went unanswered, by name, since the last read's end.
    QStringList m_unreadBlocks;
    // The reads answered since the queue last started from empty, as sent:
    // what a suspect line makes the road read again.
    QList<TDataBind> m_answeredReads;
    // The reads of this read that timed out and have not been made again
    // for a late answer yet, as sent.
    QList<TDataBind> m_timedOutReads;
    // Points of this read already made again for a late answer.
    QStringList m_readAgainForLate;
    // Refresh ticks in a row that found the link pending.
    int m_refreshIdleTicks = 0;
    // The head a refresh tick last found queued, and since when it stands.
    std::optional<quint64> m_refreshStuckHead;
    QElapsedTimer m_refreshStuckSince;
    TPointStates m_points;
    // Points answered since the queue last ran empty.
    QStringList m_answeredThisRead;
    // Everything known was forgotten (another controller or line) and
    // nothing has been queued since.
    bool m_forgotten = false;
    bool FSearchRunning = false;
    bool FProgressVisible = false;
};
