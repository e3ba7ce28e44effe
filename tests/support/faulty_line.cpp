/*
 * Sits between a Modbus RTU tool and a controller and spoils the answers on their way back. Bytes
 * from the tool collect in m_fromTool until requestLength() finds a whole request, which is
 * numbered and passed on. Bytes from the controller collect in m_fromController until
 * answerLength() finds a whole answer, which answered() alters as `faults` says. What goes to the
 * tool passes through the queue m_out, so echoes, pieces and pauses keep their order. An answer is
 * matched to the most recent request, so the tool must wait for one before it sends the next.
 */
#include "support/faulty_line.h"

#include <QFile>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "support/pty_pair.h"

namespace {

// Modbus CRC-16: start value 0xFFFF, reflected polynomial 0xA001, low bit first.
quint16 crc16(const QByteArray &bytes) {
    quint16 crc = 0xFFFF;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray withCrc(QByteArray bytes) {
    // The low byte goes first, as Modbus RTU has it: 0xCDC5 is appended as C5 CD.
    const quint16 crc = crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

QByteArray readFd(int fd) {
    QByteArray out;
    char buf[512];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
        // A short read means the descriptor is drained; an error, with n at -1, ends the loop here
        // too.
        if (n < qsizetype(sizeof buf)) break;
    }
    return out;
}

void writeFd(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) done += n;
        else if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    }
}

}  // namespace

TFaultyLine::TFaultyLine(QObject *parent) : QObject(parent) {}

TFaultyLine::~TFaultyLine() {
    // The notifiers go before their descriptors are closed; m_pty closes its own after this body.
    delete m_ptyNotifier;
    delete m_controllerNotifier;
    if (m_controllerFd >= 0) ::close(m_controllerFd);
}

bool TFaultyLine::toSerial(const QString &path) {
    m_controllerFd = openRawTerminal(path);
    if (m_controllerFd < 0) return false;
    m_controllerNotifier = new QSocketNotifier(m_controllerFd, QSocketNotifier::Read);
    connect(m_controllerNotifier, &QSocketNotifier::activated, this,
            [this] { fromController(readFd(m_controllerFd)); });
    return true;
}

bool TFaultyLine::toTcp(quint16 port) {
    m_controllerSocket = new QTcpSocket(this);
    connect(m_controllerSocket, &QTcpSocket::readyRead, this,
            [this] { fromController(m_controllerSocket->readAll()); });
    m_controllerSocket->connectToHost(QStringLiteral("127.0.0.1"), port);
    return m_controllerSocket->waitForConnected(5000);
}

bool TFaultyLine::listenSerial() {
    m_pty = std::make_unique<PtyPair>();
    if (!m_pty->isValid()) return false;
    m_ptyNotifier = new QSocketNotifier(m_pty->masterFd(), QSocketNotifier::Read);
    connect(m_ptyNotifier, &QSocketNotifier::activated, this, [this] { fromTool(readFd(m_pty->masterFd())); });
    return true;
}

quint16 TFaultyLine::listenTcp() {
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        QTcpSocket *s = m_server->nextPendingConnection();
        if (!s) return;
        delete m_toolSocket;
        m_toolSocket = s;
        // Every piece its own segment.
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(s, &QTcpSocket::readyRead, this, [this, s] { fromTool(s->readAll()); });
    });
    return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
}

// 0 asks for more bytes and -1 means a function code not handled here. A write of two registers
// has a byte count of 4, so its length is 9 + 4 = 13.
int TFaultyLine::requestLength(const QByteArray &bytes) {
    if (bytes.size() < 2) return 0;
    switch (quint8(bytes[1])) {
    case 1: case 2: case 3: case 4: case 5: case 6: return 8;
    case 15: case 16: return bytes.size() < 7 ? 0 : 9 + quint8(bytes[6]);
    default: return -1;
    }
}

int TFaultyLine::answerLength(const QByteArray &bytes) {
    if (bytes.size() < 3) return 0;
    const quint8 function = quint8(bytes[1]);
    // An exception answer is address, function, code and two CRC bytes.
    if (function & 0x80) return 5;
    return function <= 4 ? 5 + quint8(bytes[2]) : 8;
}

void TFaultyLine::fromTool(const QByteArray &bytes) {
    m_fromTool += bytes;
    for (;;) {
        const int n = requestLength(m_fromTool);
        // Without a known length there is no telling where the next request begins, so the buffer
        // is dropped.
        if (n < 0) m_fromTool.clear();
        if (n <= 0 || m_fromTool.size() < n) return;
        const QByteArray request = m_fromTool.left(n);
        m_fromTool.remove(0, n);
        m_current = m_requests++;
        // The echo is queued before the request goes on, so the answer lines up behind it.
        if (faults.echo) toTool(request, faults.echoDelayMs);
        writeController(request);
    }
}

void TFaultyLine::fromController(const QByteArray &bytes) {
    m_fromController += bytes;
    for (;;) {
        const int n = answerLength(m_fromController);
        if (n <= 0 || m_fromController.size() < n) return;
        const QByteArray answer = m_fromController.left(n);
        m_fromController.remove(0, n);
        answered(answer);
    }
}

void TFaultyLine::answered(const QByteArray &answer) {
    using TFault = TLineFaults::TFault;
    const bool hit = m_current == faults.faultAt;
    const TFault fault = hit ? faults.fault : TFault::None;
    QByteArray out = answer;
    QByteArray before;
    switch (fault) {
    case TFault::Late:
        m_held = answer;
        return;
    case TFault::Twice:
        out = answer + answer;
        break;
    case TFault::OtherAddress: {
        // The copy loses its CRC, gets the next address, 1 becoming 2, and then a CRC of its own,
        // so it passes as a valid frame.
        QByteArray other = answer.chopped(2);
        other[0] = char(quint8(other[0]) + 1);
        before = withCrc(other);
        break;
    }
    case TFault::WrongCount:
        if (quint8(answer[1]) <= 4 && quint8(answer[2]) >= 2) {
            // Drops the last register and the CRC: 01 03 04 with four data bytes, 9 bytes in all,
            // becomes 01 03 02 with two data bytes, 7 with the new CRC.
            QByteArray shorter = answer.left(answer.size() - 4);
            shorter[2] = char(quint8(shorter[2]) - 2);
            out = withCrc(shorter);
        }
        break;
    case TFault::Exception: {
        QByteArray exception = answer.left(2);
        exception[1] = char(quint8(exception[1]) | 0x80);
        exception.append('\x02');
        out = withCrc(exception);
        break;
    }
    case TFault::None:
        break;
    }
    // A late answer comes right before the answer that follows it.
    out = m_held + before + faults.noiseBefore + out + faults.noiseAfter;
    m_held.clear();
    if (faults.pieceBytes <= 0) {
        toTool(out, 0);
        return;
    }
    // 10 bytes in pieces of 4 go out as 4, 4 and 2, with the pause before the second and the
    // third.
    for (qsizetype at = 0; at < out.size(); at += faults.pieceBytes)
        toTool(out.mid(at, faults.pieceBytes), at == 0 ? 0 : faults.pauseMs);
}

void TFaultyLine::toTool(const QByteArray &bytes, int delayMs) {
    m_out.emplace_back(delayMs, bytes);
    pump();
}

void TFaultyLine::pump() {
    // While a pause runs the queue stays untouched, so later bytes cannot overtake; a pause starts
    // when its entry reaches the front.
    if (m_pumping || m_out.empty()) return;
    const auto [delay, bytes] = m_out.front();
    if (delay == 0) {
        m_out.pop_front();
        writeTool(bytes);
        pump();
        return;
    }
    m_pumping = true;
    QTimer::singleShot(delay, Qt::PreciseTimer, this, [this] {
        m_pumping = false;
        if (m_out.empty()) return;
        const QByteArray b = m_out.front().second;
        m_out.pop_front();
        writeTool(b);
        pump();
    });
}

void TFaultyLine::writeTool(const QByteArray &bytes) {
    if (m_pty) writeFd(m_pty->masterFd(), bytes);
    else if (m_toolSocket) m_toolSocket->write(bytes), m_toolSocket->flush();
}

void TFaultyLine::writeController(const QByteArray &bytes) {
    if (m_controllerFd >= 0) writeFd(m_controllerFd, bytes);
    else if (m_controllerSocket) m_controllerSocket->write(bytes), m_controllerSocket->flush();
}
