#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>

#include "link/answer_assembler.h"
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

    using QObject::QObject;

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
    // answers nothing.
    void abandonRequest() {
        m_answers.expectNothing();
        requestAbandoned();
    }
    // The adapter has been seen echoing requests.
    bool adapterEchoes() const { return m_answers.adapterEchoes(); }

    // The log line of a frame dropped as noise, in the operator's language.
    static QString noiseText(const TAnswerAssembler::TEvent &event, const TExpectedAnswer *expected);

Q_SIGNALS:
    // An answer whose CRC passed.
    void OnRcvModbus(const TrModbusRtuRcv &rcv);
    // The link went away under its requests: whatever waits for an answer waits in vain.
    void linkLost();
    // The link found the device it talks to by its address: the device's own
    // web page can be offered.
    void deviceLookedUp(const QString &ip);

protected:
    // A received frame as the log shows it: as it came over the wire. A link
    // that carries frames in another form gives that form here.
    virtual QString wireText(const QByteArray &rtuFrame) const;
    // The request in flight was given up.
    virtual void requestAbandoned() {}

    // A frame went out: from now on its answer is looked for in what arrives.
    // Bytes that are no request the tool makes leave nothing in flight.
    void expectAnswerTo(const QByteArray &sent);
    // Bytes as the line handed them over: the answer goes up as OnRcvModbus,
    // everything else is logged with what it was.
    void takeBytes(const QByteArray &bytes);
    // The line fell silent.
    void takeSilence();
    // The line went away or was opened anew; bytes still pending are logged as dropped.
    void dropBytes();

private:
    void handle(const TAnswerAssembler::TEvents &events);

    TAnswerAssembler m_answers;
    std::optional<TExpectedAnswer> m_inFlight;
};
