#pragma once
#include <QByteArray>
#include <QObject>
#include <QTimer>

// Cuts a byte stream into blocks the way a serial line hands them over: a
// block ends when the line has been silent for the read interval, or when it
// holds 1024 bytes.
class TBlockAssembler : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxBlock = 1024;

    explicit TBlockAssembler(QObject *parent = nullptr);

    void setSilenceMs(int ms) { m_silence.setInterval(ms); }
    int silenceMs() const { return m_silence.interval(); }
    void feed(const QByteArray &bytes);
    // Drops what is pending without handing it over.
    void reset();
    bool isEmpty() const { return m_pending.isEmpty(); }

Q_SIGNALS:
    void block(const QByteArray &bytes);

private:
    void flush();

    QByteArray m_pending;
    QTimer m_silence;
};
