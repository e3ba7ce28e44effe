#pragma once
#include <QObject>
#include <QTimer>

#include "monitor/bus_capture_file.h"
#include "monitor/bus_frame_finder.h"
#include "monitor/bus_kinds.h"
#include "monitor/bus_stats.h"
#include "monitor/exchange_model.h"
#include "monitor/listen_port.h"

// One listening: the read-only port, the frame finder, the kinds to decode
// with, the table, the statistics and the raw bytes kept for saving. The
// window and zeqio-cli both drive it; neither decides anything of its own.
class TMonitorSession : public QObject {
    Q_OBJECT
public:
    enum class TState { Idle, Listening };

    explicit TMonitorSession(QObject *parent = nullptr);

    TListenPort &port() { return m_port; }
    TBusKinds &kinds() { return m_kinds; }
    TExchangeModel &model() { return m_model; }
    const TBusStats &stats() const { return m_stats; }
    const TBusCapture &capture() const { return m_capture; }
    TState state() const { return m_state; }
    // How long a request waits for its answer before it counts as unanswered.
    void setAnswerTimeoutMs(int ms) { m_answerTimeoutMs = ms; }

    // False with errorText() when the port cannot be had.
    bool start(const TrOpenCom &settings);
    void stop();
    QString errorText() const { return m_error; }
    // Forgets the table, the statistics and the raw bytes.
    void clear();
    // The pieces of a saved listening, through the frame finder again.
    void replay(const TBusCapture &capture);

Q_SIGNALS:
    void stateChanged(TState state);
    // Every row as the finder closes it.
    void exchangeFound(const TBusExchange &row);
    // The port went away while listening.
    void failed(const QString &why);

private:
    void take(const TBusFrameFinder::TRows &rows);
    void received(const QByteArray &bytes, qint64 us);

    TListenPort m_port;
    TBusFrameFinder m_finder;
    TBusKinds m_kinds;
    TExchangeModel m_model;
    TBusStats m_stats;
    TBusCapture m_capture;
    QTimer m_idle;
    TState m_state = TState::Idle;
    int m_answerTimeoutMs = 1000;
    QString m_error;
};
