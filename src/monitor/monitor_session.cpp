/*
 * Runs bytes from the port or from a saved capture through a frame finder and hands the rows it
 * closes to take(), which passes them to the kinds, statistics, table and listeners. Live bytes
 * arrive by received(), and a 10 ms timer closes what silence has ended; replay() does the same
 * with the recorded times.
 */
#include "monitor/monitor_session.h"

#include "monitor/bus_clock.h"

TMonitorSession::TMonitorSession(QObject *parent) : QObject(parent), m_model(&m_kinds) {
    connect(&m_port, &TListenPort::received, this, &TMonitorSession::received);
    connect(&m_port, &TListenPort::lost, this, [this](const QString &why) {
        stop();
        Q_EMIT failed(why);
    });
    // Quiet-line checks: an unfinished frame or an unanswered request is
    // closed a little after its time is up, not only when the next bytes come.
    m_idle.setInterval(10);
    connect(&m_idle, &QTimer::timeout, this, [this] {
        // Waiting bytes go to the finder before silence is judged. The state is checked afterwards
        // because a port lost during pull() has already stopped the listening.
        m_port.pull();
        if (m_state == TState::Listening) take(m_finder.idle(busNowUs()));
    });
}

bool TMonitorSession::start(const TrOpenCom &settings) {
    if (m_state == TState::Listening) stop();
    m_error.clear();
    if (!m_port.open(settings)) {
        m_error = m_port.errorText();
        return false;
    }
    const int bits = TListenPort::bitsPerChar(settings);
    m_finder.reset();
    m_finder.setTiming(TBusFrameFinder::TTiming::forLine(settings.BaudRate, bits, m_answerTimeoutMs));
    m_capture.baud = settings.BaudRate;
    m_capture.bitsPerChar = bits;
    m_idle.start();
    m_state = TState::Listening;
    Q_EMIT stateChanged(m_state);
    return true;
}

void TMonitorSession::stop() {
    if (m_state != TState::Listening) return;
    m_idle.stop();
    m_port.close();
    // With the port closed no more bytes can come, so the finder closes what it still holds; the
    // rows are flushed before listeners hear of the new state.
    take(m_finder.finish());
    m_model.flush();
    m_state = TState::Idle;
    Q_EMIT stateChanged(m_state);
}

// What the kinds have learned is kept.
void TMonitorSession::clear() {
    m_model.clear();
    m_stats.clear();
    m_capture.clear();
}

void TMonitorSession::replay(const TBusCapture &capture) {
    if (m_state == TState::Listening) stop();
    clear();
    m_capture = capture;
    TBusFrameFinder finder;
    finder.setTiming(TBusFrameFinder::TTiming::forLine(capture.baud, capture.bitsPerChar, m_answerTimeoutMs));
    // The line was quiet before a piece when the listening found it so.
    for (const TBusCapture::TPiece &p : capture.pieces) {
        take(finder.idle(p.us));
        take(finder.feed(p.bytes, p.us));
    }
    take(finder.finish());
    m_model.flush();
}

void TMonitorSession::received(const QByteArray &bytes, qint64 us) {
    m_capture.append(bytes, us);
    take(m_finder.feed(bytes, us));
}

void TMonitorSession::take(const TBusFrameFinder::TRows &rows) {
    for (const TBusExchange &row : rows) {
        // A listener to exchangeFound finds the row already learned, counted and stored.
        m_kinds.learn(row);
        m_stats.add(row);
        m_model.append(row);
        Q_EMIT exchangeFound(row);
    }
}
