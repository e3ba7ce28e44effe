#pragma once
#include <QByteArray>
#include <QString>

// A pseudo-terminal pair in raw mode: the test holds the master side, the code
// under test opens slavePath() as its serial port.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    bool write(const QByteArray &bytes);
    // Reads what arrives on the master side until `count` bytes came or `timeoutMs` passed.
    QByteArray read(int count, int timeoutMs);
    // Reads whatever arrives until the line has been quiet for `quietMs`.
    QByteArray readUntilQuiet(int quietMs, int timeoutMs);

private:
    int m_master = -1;
    int m_slave = -1;  // kept open so the pair survives while the peer reopens
    QString m_slavePath;
};

// Opens the far end of a line (a pseudo-terminal's device, a serial port) as a
// test's peer does: read-write, non-blocking, raw. -1 when it cannot be opened.
int openRawTerminal(const QString &path);
