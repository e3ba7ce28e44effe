#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>

// Finds request frames in a byte stream as a controller on a line does. A frame whose function
// fixes its length is taken as soon as it is complete and its CRC holds; a frame of an unknown
// function ends with the line's silence. Bytes that make no valid frame are dropped, so
// garbage never stops the frames that follow it.
class RtuAssembler : public QObject {
    Q_OBJECT
public:
    explicit RtuAssembler(int silenceMs, QObject *parent = nullptr);

    void feed(const QByteArray &bytes);
    void clear();
    bool isEmpty() const { return m_buffer.isEmpty(); }

    // Length of the request starting at `at`: > 0 known, 0 not yet known, -1 never known (an
    // unknown function, which only the silence ends).
    static int requestLength(const QByteArray &buf, qsizetype at);

Q_SIGNALS:
    // A whole request with a valid CRC, CRC included.
    void frame(const QByteArray &frame);
    // Bytes given up on: no valid frame in them when the line fell silent.
    void dropped(const QByteArray &bytes);

private:
    void take(bool silence);

    QByteArray m_buffer;
    QTimer m_silence;
};
