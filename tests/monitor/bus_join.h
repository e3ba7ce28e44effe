#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <deque>
#include <memory>

#include "support/pty_pair.h"

class QSocketNotifier;

// A bus of the tests' own: the master (mbpoll, libmodbus) opens masterPath(),
// the controller is the simulator's serial line, and the listener opens
// listenerPath() and receives both directions as they pass. Faults are what
// the listener gets on top: answers torn into pieces with pauses, noise, a
// second master's requests.
class TBusJoin : public QObject {
public:
    explicit TBusJoin(QObject *parent = nullptr);
    ~TBusJoin() override;

    bool toController(const QString &simSerialPath);
    QString masterPath() const { return m_master.slavePath(); }
    QString listenerPath() const { return m_listener.slavePath(); }

    // Answers reach the listener in pieces of this many bytes, this far apart.
    int pieceBytes = 0;
    int pauseMs = 0;
    // Written to the listener before every answer.
    QByteArray noiseBeforeAnswer;

    // A second master on the bus: the request goes to the controller and the
    // listener; its answer to the listener only.
    void secondMaster(const QByteArray &request);
    // Bytes nobody sent as a frame, to the listener.
    void noise(const QByteArray &bytes);

    qint64 bytesToListener() const { return m_toListener; }

private:
    void fromMaster();
    void fromController();
    void toListener(const QByteArray &bytes, int pauseBeforeMs);
    void pump();

    PtyPair m_master;
    PtyPair m_listener;
    int m_controllerFd = -1;
    QSocketNotifier *m_masterNotifier = nullptr;
    QSocketNotifier *m_controllerNotifier = nullptr;
    bool m_answerToSecond = false;
    std::deque<std::pair<int, QByteArray>> m_out;
    QTimer m_pumpTimer;
    qint64 m_toListener = 0;
};
