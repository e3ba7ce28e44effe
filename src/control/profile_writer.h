#pragma once
#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include "link/modbus_frame.h"

class TDeviceRoad;
class TParamGridRow;

// What became of the rows of one profile write.
struct TProfileWriteSummary {
    int written = 0;            // the controller echoed the write
    int encoderRefused = 0;     // nothing sent: the value cannot be encoded
    int controllerRefused = 0;  // the controller answered with an error
    int timedOut = 0;           // no answer (or the queue was dropped first)
    QStringList messages;       // one line per refused row
    int total() const { return written + encoderRefused + controllerRefused + timedOut; }
};
Q_DECLARE_METATYPE(TProfileWriteSummary)

// Writes the ticked rows of a profile through the device road, one write
// request per row, exactly as a grid edit of the row would be sent; and
// follows each request to its end to tell written, refused and timed out
// apart. A row is queued once the one before it has ended: every producer's
// call runs the send step, which counts as a tick of the request in flight,
// so rows queued in a burst would time the first one out unanswered.
class TProfileWriter : public QObject {
    Q_OBJECT
public:
    struct TItem {
        TParamGridRow *row = nullptr;
        QStringList values;
        // Sent after every ordinary row. Among the rest the row's own write
        // rank holds: the address and the line go last, as once written the
        // controller may answer on another address or line only.
        bool last = false;
    };

    explicit TProfileWriter(TDeviceRoad &road, QObject *parent = nullptr);

    // Runs the readiness check, then queues the rows. False when the check
    // failed (it logged why) or a write is still running: nothing queued.
    bool write(const QList<TItem> &items);
    bool isRunning() const { return m_running; }

Q_SIGNALS:
    void finished(const TProfileWriteSummary &summary);

private:
    struct TPending {
        QPointer<TParamGridRow> row;
        QByteArray frame;
        quint8 funCodeW = 0;
    };
    void onAnswer(const TrModbusRtuRcv &rcv);
    void onTick();
    void settle(int answeredFunCode);
    bool queued(const QByteArray &frame) const;
    void sendNext();

    TDeviceRoad &m_road;
    // Encoded rows still to be queued, and the one the road holds.
    QList<TPending> m_todo;
    std::optional<TPending> m_inFlight;
    TProfileWriteSummary m_summary;
    bool m_running = false;
};
