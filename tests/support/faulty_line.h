#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <memory>

#include "support/pty_pair.h"

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;

// What the line does to the traffic between the tool and the controller.
struct TLineFaults {
    enum class TFault {
        None,
        Late,          // held back past the request's time-out, sent right before the next answer
        Twice,         // sent twice in a row
        OtherAddress,  // another controller on the bus answers first, under its own address
        WrongCount,    // one register short, its byte count and CRC made to fit
        Exception,     // exception 02 in place of the answer
    };
    bool echo = false;         // the adapter hands every request back before the answer
    int echoDelayMs = 0;       // as long after the request as the wire takes to carry it
    int pieceBytes = 0;        // answers in pieces of this many bytes (0: in one)
    int pauseMs = 0;           // between two pieces
    QByteArray noiseBefore;    // before every answer
    QByteArray noiseAfter;     // after every answer
    TFault fault = TFault::None;
    int faultAt = -1;          // the request (0 the first) that meets `fault`
};

// A fake controller line of the tests' own: the tool talks to it over a
// pseudo-terminal or a loopback TCP port, it passes each request to a real
// controller (zeqio-sim, over its serial line or its TCP port) and hands the
// answer back the way a faulty adapter, a bus or a gateway would. Runs on the
// test's event loop.
class TFaultyLine : public QObject {
public:
    explicit TFaultyLine(QObject *parent = nullptr);
    ~TFaultyLine() override;

    // The controller side: the simulator's serial line (opened raw) or its TCP port.
    bool toSerial(const QString &path);
    bool toTcp(quint16 port);
    // The tool side: the path of a pseudo-terminal, or a loopback TCP port.
    QString toolPath() const { return m_pty ? m_pty->slavePath() : QString(); }
    bool listenSerial();
    quint16 listenTcp();

    TLineFaults faults;
    // Requests the tool sent so far.
    int requests() const { return m_requests; }

private:
    void fromTool(const QByteArray &bytes);
    void fromController(const QByteArray &bytes);
    void answered(const QByteArray &answer);
    void toTool(const QByteArray &bytes, int delayMs);
    void pump();
    void writeTool(const QByteArray &bytes);
    void writeController(const QByteArray &bytes);
    static int requestLength(const QByteArray &bytes);
    static int answerLength(const QByteArray &bytes);

    std::unique_ptr<PtyPair> m_pty;
    QSocketNotifier *m_ptyNotifier = nullptr;
    QTcpServer *m_server = nullptr;
    QTcpSocket *m_toolSocket = nullptr;
    int m_controllerFd = -1;
    QSocketNotifier *m_controllerNotifier = nullptr;
    QTcpSocket *m_controllerSocket = nullptr;

    QByteArray m_fromTool, m_fromController;
    int m_requests = 0;
    int m_current = -1;      // the request whose answer the controller is giving
    QByteArray m_held;       // a late answer waiting for the next one
    std::deque<std::pair<int, QByteArray>> m_out;  // (pause before, bytes) to the tool
    bool m_pumping = false;
};
