#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>

// Cuts a byte stream into blocks the way a serial line hands them over: a
// block ends when the line has been silent for the read interval, or when it
// holds 1024 bytes. In a transfer every arrival is a block of its own.
class TBlockAssembler : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBlock = 1024;

    enum class THandOver {
        Silence,    // only the silence (or 1024 bytes) ends a block
        OnArrival,  // whatever has arrived, at once
    };

    explicit TBlockAssembler(QObject *parent = nullptr);

    void setSilenceMs(int ms) { m_silence.setInterval(ms); }
    int silenceMs() const { return m_silence.interval(); }
    // Takes effect from the next arrival on.
    void setHandOver(THandOver h) { m_handOver = h; }
    THandOver handOver() const { return m_handOver; }
    void feed(const QByteArray &bytes);
    // The read interval passed without an arrival: what is pending is a block.
    void lineSilent();
    // Drops what is pending without handing it over.
    void reset();
    bool isEmpty() const { return m_pending.isEmpty(); }

    // The hand-over a link mode needs: the transfer (3) takes every arrival,
    // everything else waits for the silence.
    static THandOver handOverFor(quint8 linkMode);

Q_SIGNALS:
    void block(const QByteArray &bytes);

private:
    void handOn(qsizetype count);

    QByteArray m_pending;
    QTimer m_silence;
    THandOver m_handOver = THandOver::Silence;
};
