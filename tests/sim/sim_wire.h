#pragma once
#include <QByteArray>
#include <QString>
#include <initializer_list>

// The test's own view of the wire, written apart from the simulator's so a shared mistake
// cannot pass unnoticed.
namespace wire {

quint16 modbusCrc(const QByteArray &bytes);
// The bytes with their CRC, low byte first.
QByteArray rtu(std::initializer_list<int> bytes);
QByteArray rtu(const QByteArray &bytes);
// "01 03 00 00" -> bytes (no CRC added).
QByteArray hex(const char *text);

quint16 xmodemCrc(const QByteArray &data);
// One XModem-CRC block of 128 data bytes (the data is padded with 0x1A).
QByteArray xmodemBlock(quint8 number, const QByteArray &data);

}  // namespace wire

// A serial port as a master opens it: the simulator's pseudo-terminal slave, in raw mode.
class TtyClient {
public:
    explicit TtyClient(const QString &path);
    ~TtyClient();
    TtyClient(const TtyClient &) = delete;
    TtyClient &operator=(const TtyClient &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool write(const QByteArray &bytes);
    // What arrives until `count` bytes came or `timeoutMs` passed.
    QByteArray read(qsizetype count, int timeoutMs);
    // What arrives until the line has been quiet for `quietMs` (or `timeoutMs` passed).
    QByteArray readUntilQuiet(int quietMs, int timeoutMs);
    // Request, then the answer of `answerSize` bytes.
    QByteArray transact(const QByteArray &request, qsizetype answerSize, int timeoutMs = 2000);
    void discardInput();

private:
    int m_fd = -1;
};
