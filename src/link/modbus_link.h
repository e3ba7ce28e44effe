#pragma once
#include <QByteArray>
#include <QObject>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <deque>

#include "link/answer_assembler.h"
#include "link/line_discipline.h"
#include "link/modbus_frame.h"

class TRichEditCtrl;

// The one face of a link that carries Modbus RTU frames: the send queue, the
// decoder's road and the manual console talk to "the link", whichever it is.
// The serial and the TCP link stand behind it, each with its own way of
// getting ready and its own console.
class TModbusLink : public QObject {
    Q_OBJECT
public:
    // What the link is made ready for. Each caller has its own refusal rules
    // and waits on the network.
    enum class TPurpose {
        Read,     // the read command "读取参数"
        Check,    // the send-readiness check before a write or command
        Refresh,  // the auto-refresh tick
        Console,  // the manual frame console
    };
    enum class TReadiness {
        Ready,    // go on (on the network also when the connection is still on its way)
        Pending,  // a connection was started; this turn ends here
        Refused,  // the link said why on its console; the caller stops
    };

    explicit TModbusLink(QObject *parent = nullptr);

    // The console the link logs into: its frames, its refusals, and the
    // warnings of the requests that travel over it.
    virtual TRichEditCtrl *LogCtrl() const = 0;

    virtual TReadiness makeReady(TPurpose purpose) = 0;

    // A queued request's frame, without CRC: the link appends the CRC, sends
    // it and logs the transmitted line once. False when the bytes did not go
    // out; the request then runs into its time-out.
    virtual bool sendRequest(const QByteArray &frame) = 0;
    // Bytes as they are (the console has added any CRC), logged once when sent.
    virtual bool sendFrame(const QByteArray &bytes) = 0;

    // The request in flight was given up at its time-out: what arrives later
    // answers nothing and is dropped as late, and frames not yet on the line
    // are not sent any more.
    void abandonRequest();
    // The adapter has been seen echoing requests.
    bool adapterEchoes() const { return m_line.answers().adapterEchoes(); }
    // The silences the line keeps now (microseconds): after each answer, and
    // after a time-out, before the next request goes out.
    qint64 answerGuardUs() const { return m_line.answerGuardUs(); }
    qint64 timeoutGuardUs() const { return m_line.timeoutGuardUs(); }
    const TLineDiscipline &discipline() const { return m_line; }
    // Frames accepted but still waiting for the line's silence.
    int unsentFrames() const { return int(m_unsent.size()); }

    // The log line of a frame dropped as noise, in the operator's language.
    // A flood shows its first MaxNoiseHex bytes and its size.
    static constexpr int MaxNoiseHex = 96;
    static QString noiseText(const TAnswerAssembler::TEvent &event, const TExpectedAnswer *expected);
    // The log line of a grown silence, in the operator's language.
    static QString growthText(const TLineDiscipline::TGrowth &growth);

Q_SIGNALS:
    // An answer whose CRC passed.
    void OnRcvModbus(const TrModbusRtuRcv &rcv);
    // The link went away under its requests: whatever waits for an answer waits in vain.
    void linkLost();
    // The link found the device it talks to by its address: the device's own
    // web page can be offered.
    void deviceLookedUp(const QString &ip);
    // Bytes that answered nothing (a frame from another address, a bad CRC,
    // noise), with what they were: a caller without a console can still tell
    // the operator what it saw.
    void frameDropped(const TAnswerAssembler::TEvent &event);
    // The line showed that it repeats or delays answers, and the silence it
    // keeps has grown (a line logged says so): answers taken before now, under
    // the shorter silence, may hold another request's answer. Whoever shows
    // them reads them again before showing them as fresh. A clean line never
    // raises it.
    void answersSuspect();

protected:
    // A received frame as the log shows it: as it came over the wire. A link
    // that carries frames in another form gives that form here.
    virtual QString wireText(const QByteArray &rtuFrame) const;
    // The request in flight was given up.
    virtual void requestAbandoned() {}

    // The line's speed, for the silence between frames; 0 for a link without
    // one (the network), which keeps the floor of 1.75 ms.
    void setLineBaud(quint32 baud) { m_line.setBaud(baud); }
    // Whether the line's times are a wire's (see TLineDiscipline::setWireTimed).
    void setLineWireTimed(bool on) { m_line.setWireTimed(on); }
    // Modbus frames go out through here: at once when the line has been
    // silent long enough since the last byte received (or since a time-out),
    // otherwise from a single-shot timer, in the order given. The link's
    // writeOut puts them on the line.
    void sendWhenQuiet(const QByteArray &bytes, bool request);
    // Writes and logs one frame the moment it goes out; false when the line
    // did not take it. `request`: a queued request's frame (not the console's).
    // A link that sends its own way (sendRequest, sendFrame) needs none.
    virtual bool writeOut(const QByteArray &, bool) { return false; }
    // Bytes as the line handed them over: the answer goes up as OnRcvModbus
    // once the line has been silent after it, everything else is logged with
    // what it was.
    void takeBytes(const QByteArray &bytes);
    // The line fell silent for the read interval.
    void takeSilence();
    // The line went away: bytes still pending are logged as dropped, frames
    // not yet sent are dropped.
    void dropBytes();
    // A new line (port opened, connection made): short silences, nothing
    // learnt about the adapter.
    void forgetLine();

private:
    void handle(const TAnswerAssembler::TEvents &events);
    void pumpSends();
    void armSettle();
    void settleDue();
    qint64 nowUs() const { return m_clock.nsecsElapsed() / 1000; }

    TLineDiscipline m_line;
    QElapsedTimer m_clock;
    QTimer m_sendTimer;
    QTimer m_settleTimer;
    std::deque<std::pair<QByteArray, bool>> m_unsent;
    bool m_pumping = false;
};
