/*
 * Relays bytes between the master's pty and the controller's serial line from socket notifiers,
 * and copies both directions to the listener's pty. Everything for the listener goes through one
 * queue, so pauses and noise touch only its copy, while master and controller get their bytes
 * without waiting. It works only while the thread's event loop turns.
 */
#include "monitor/bus_join.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty_pair.h"

namespace {

QByteArray readFd(int fd) {
    QByteArray out;
    char buf[4096];
    // Ends only on an empty read or an error, so a descriptor that blocks on an idle line would
    // hang the event loop here.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, n);
    }
    return out;
}

void writeFd(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            // A full buffer is retried at once; other errors drop the rest, as with the fd of -1
            // before toController().
            if (errno == EAGAIN || errno == EINTR) continue;
            return;
        }
        done += n;
    }
}

}  // namespace

TBusJoin::TBusJoin(QObject *parent) : QObject(parent) {
    m_pumpTimer.setSingleShot(true);
    connect(&m_pumpTimer, &QTimer::timeout, this, &TBusJoin::pump);
    m_masterNotifier = new QSocketNotifier(m_master.masterFd(), QSocketNotifier::Read, this);
    connect(m_masterNotifier, &QSocketNotifier::activated, this, &TBusJoin::fromMaster);
}

TBusJoin::~TBusJoin() {
    // The notifier goes first: it must not watch a closed descriptor.
    delete m_controllerNotifier;
    if (m_controllerFd >= 0) ::close(m_controllerFd);
}

bool TBusJoin::toController(const QString &path) {
    m_controllerFd = openRawTerminal(path);
    if (m_controllerFd < 0) return false;
    m_controllerNotifier = new QSocketNotifier(m_controllerFd, QSocketNotifier::Read, this);
    connect(m_controllerNotifier, &QSocketNotifier::activated, this, &TBusJoin::fromController);
    return true;
}

void TBusJoin::fromMaster() {
    const QByteArray bytes = readFd(m_master.masterFd());
    if (bytes.isEmpty()) return;
    m_answerToSecond = false;
    writeFd(m_controllerFd, bytes);
    toListener(bytes, 0);
}

void TBusJoin::secondMaster(const QByteArray &request) {
    m_answerToSecond = true;
    writeFd(m_controllerFd, request);
    toListener(request, 0);
}

void TBusJoin::noise(const QByteArray &bytes) { toListener(bytes, 0); }

void TBusJoin::fromController() {
    const QByteArray bytes = readFd(m_controllerFd);
    if (bytes.isEmpty()) return;
    // m_answerToSecond stays set until the first master speaks again, so nothing read meanwhile
    // reaches it.
    if (!m_answerToSecond) m_master.write(bytes);
    if (!noiseBeforeAnswer.isEmpty()) toListener(noiseBeforeAnswer, 0);
    if (pieceBytes <= 0) {
        toListener(bytes, 0);
        return;
    }
    // With pieceBytes 3 and pauseMs 15, 37 bytes leave as 13 pieces with 12 pauses, 180 ms in all.
    for (qsizetype at = 0; at < bytes.size(); at += pieceBytes)
        toListener(bytes.mid(at, pieceBytes), at == 0 ? 0 : pauseMs);
}

void TBusJoin::toListener(const QByteArray &bytes, int pauseBeforeMs) {
    m_out.emplace_back(pauseBeforeMs, bytes);
    if (!m_pumpTimer.isActive()) pump();
}

void TBusJoin::pump() {
    // Pieces leave in order; a pause holds back everything behind it.
    while (!m_out.empty()) {
        auto &[pause, bytes] = m_out.front();
        if (pause > 0) {
            m_pumpTimer.start(pause);
            // Cleared so that the timer's call writes this piece instead of waiting again.
            pause = 0;
            return;
        }
        writeFd(m_listener.masterFd(), bytes);
        m_toListener += bytes.size();
        m_out.pop_front();
    }
}
