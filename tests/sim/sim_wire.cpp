/*
 * Builds the frames the tests send and expect, and moves bytes over a serial line with time limits
 * on reading. The wire functions are pure: rtu() appends the Modbus CRC and xmodemBlock() wraps a
 * padded payload with its own checksum. TtyClient owns one non-blocking descriptor, and its reads
 * combine poll() with an elapsed timer. They return whatever arrived in time, so callers detect a
 * missing answer by comparing content.
 */
#include "sim_wire.h"

#include <QElapsedTimer>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace wire {

// Works from the lowest bit up, with 0xA001 as the bit-reversed polynomial and 0xFFFF as the start
// value. Empty input returns 0xFFFF.
quint16 modbusCrc(const QByteArray &bytes) {
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray rtu(const QByteArray &bytes) {
    const quint16 crc = modbusCrc(bytes);
    return bytes + char(crc & 0xFF) + char(crc >> 8);
}

// Each value is cut to its low byte, so 0xFF can be written without a cast.
QByteArray rtu(std::initializer_list<int> bytes) {
    QByteArray b;
    for (int v : bytes) b.append(char(v));
    return rtu(b);
}

QByteArray hex(const char *text) { return QByteArray::fromHex(QByteArray(text).replace(' ', "")); }

// Unlike the Modbus CRC, this one shifts from the top bit down and starts at zero.
quint16 xmodemCrc(const QByteArray &data) {
    quint16 crc = 0;
    for (const char c : data) {
        crc ^= quint16(quint8(c) << 8);
        for (int i = 0; i < 8; ++i) crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x1021) : quint16(crc << 1);
    }
    return crc;
}

QByteArray xmodemBlock(quint8 number, const QByteArray &data) {
    // Data beyond 128 bytes is cut off, and exactly 128 bytes get no padding.
    QByteArray payload = data.left(128);
    payload.append(QByteArray(128 - payload.size(), '\x1A'));
    const quint16 crc = xmodemCrc(payload);
    QByteArray block;
    block.append('\x01');
    block.append(char(number));
    // The complement lets the receiver check the block number: 1 is followed by 254.
    block.append(char(255 - number));
    block.append(payload);
    // High byte first, the reverse of the order in rtu().
    block.append(char(crc >> 8));
    block.append(char(crc & 0xFF));
    return block;
}

}  // namespace wire

TtyClient::TtyClient(const QString &path) {
    // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_CLOEXEC keeps
    // child processes from inheriting it.
    m_fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0) return;
    termios tio{};
    ::tcgetattr(m_fd, &tio);
    // Raw mode turns off echo, line buffering and newline translation, which would alter binary
    // frames.
    cfmakeraw(&tio);
    ::tcsetattr(m_fd, TCSANOW, &tio);
    discardInput();
}

TtyClient::~TtyClient() {
    if (m_fd >= 0) ::close(m_fd);
}

bool TtyClient::write(const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno != EAGAIN && errno != EINTR) return false;
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
            continue;
        }
        done += n;
    }
    return true;
}

QByteArray TtyClient::read(qsizetype count, int timeoutMs) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (out.size() < count && t.elapsed() < timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        // The time left can drop to zero or below after the loop check, and a negative timeout
        // would make poll() wait forever, so it is held to at least 1 ms.
        if (::poll(&p, 1, int(qMax<qint64>(1, timeoutMs - t.elapsed()))) <= 0) continue;
        char buf[2048];
        // Never takes more than asked for, so surplus bytes stay queued for the next read.
        const ssize_t n = ::read(m_fd, buf, size_t(qMin<qsizetype>(sizeof buf, count - out.size())));
        if (n > 0) out.append(buf, n);
    }
    return out;
}

QByteArray TtyClient::readUntilQuiet(int quietMs, int timeoutMs) {
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        pollfd p{m_fd, POLLIN, 0};
        // Until the first byte the whole remaining time is allowed; after that only the quiet gap.
        const int wait = out.isEmpty() ? int(timeoutMs - t.elapsed()) : quietMs;
        if (::poll(&p, 1, qMax(1, wait)) <= 0) {
            if (!out.isEmpty()) break;
            continue;
        }
        char buf[2048];
        const ssize_t n = ::read(m_fd, buf, sizeof buf);
        if (n > 0) out.append(buf, n);
    }
    return out;
}

QByteArray TtyClient::transact(const QByteArray &request, qsizetype answerSize, int timeoutMs) {
    if (!write(request)) return {};
    return read(answerSize, timeoutMs);
}

void TtyClient::discardInput() {
    if (m_fd >= 0) ::tcflush(m_fd, TCIFLUSH);
}
