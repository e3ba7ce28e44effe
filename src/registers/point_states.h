#pragma once
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class TDataBind;

// What the tool knows of one point (a grid row, a block of inputs, the clock,
// a version, ...) after the requests that read it.
enum class TReadState : quint8 {
    NotRead,     // no read of this controller has reached it yet
    Fresh,       // answered in the read that is current
    Stale,       // the last answer's value, not renewed: a newer read has not
                 // reached it yet, or its controller stopped answering
    Refused,     // the controller answered with an exception
    Unanswered,  // asked, and no answer came (time-out, queue emptied, link lost)
};

struct TPointState {
    TReadState state = TReadState::NotRead;
    // The data bytes of the last answer (a read's value without its byte
    // count); shown only while Fresh or Stale.
    QByteArray value;
    // The request (its frame without CRC) that brought them, and when, in
    // milliseconds since the epoch.
    QByteArray request;
    qint64 answeredAtMs = 0;
    // The exception code of a refusal.
    quint8 exception = 0;

    // Whether a value may be shown: as fresh, or greyed with its age.
    bool hasValue() const { return state == TReadState::Fresh || state == TReadState::Stale; }
    bool isFresh() const { return state == TReadState::Fresh; }
    qint64 ageMs(qint64 nowMs) const { return hasValue() ? qMax<qint64>(0, nowMs - answeredAtMs) : 0; }

    // The state of a point answered with `value` to `request` at `atMs`.
    static TPointState fresh(const QByteArray &value, const QByteArray &request, qint64 atMs);
    // The state of a point refused with an exception: no value any more.
    static TPointState refused(quint8 exception);
};

// One state per point, for every view that shows what a controller gave:
// the IO page, the header texts, the grid rows, the trend, the CLI, the fleet
// cells. The road sets the states; views read them and draw each state in its
// own way. Points are named by pointId(): a grid row by its row name, every
// other binding by its block ("inputs", "clock", "logic4", ...).
class TPointStates : public QObject {
    Q_OBJECT
public:
    using TClock = std::function<qint64()>;

    explicit TPointStates(QObject *parent = nullptr);

    // The clock the answers are stamped with (tests give their own).
    void setClock(TClock clock) { m_clock = std::move(clock); }
    qint64 nowMs() const;

    // NotRead for a point nothing is known of.
    const TPointState &state(const QString &id) const;
    TReadState readState(const QString &id) const { return state(id).state; }
    // The points something is known of.
    QStringList ids() const { return m_points.keys(); }

    // Answered: the value shown from now on.
    void setFresh(const QString &id, const QByteArray &value, const QByteArray &request);
    // Refused with an exception: no value any more.
    void setRefused(const QString &id, quint8 exception);
    // Asked and not answered: no value to show, whatever it had before.
    void setUnanswered(const QString &id);
    // A fresh value that must be read again before it counts as fresh.
    void markStale(const QString &id);
    // Every fresh value: the controller stopped answering, or its answers
    // cannot be trusted until they are read again.
    void markAllStale();
    // Another controller, port or address: nothing is known any more.
    void forgetAll();

    // The point a binding or a request reads: its grid row's name, or the
    // block's name for a dictionary entry. Empty for a request of the search.
    static QString pointId(const TDataBind &binding);
    // The dictionary block named by its start address.
    static QString blockId(quint16 startAddr);

Q_SIGNALS:
    void changed(const QString &id);
    // Every point changed at once (forgetAll, markAllStale).
    void allChanged();

private:
    void put(const QString &id, const TPointState &s);

    QHash<QString, TPointState> m_points;
    TClock m_clock;
};

// The words an engineer knows a block by, in the active language: "the inputs
// DI-1…8", "the clock", "logic command 4", "the software version", "the
// device name of the IO page", a grid row by its caption. For log lines and
// the CLI.
QString blockName(const TDataBind &binding);
// The name of an exception code: "illegal data address", ...
QString exceptionName(quint8 code);
// What a view says of a point that is not fresh, in the active language:
// "Not read yet", "No answer in the last read", the refusal with its
// exception, "Not renewed: read 12 s ago". Empty for a fresh point.
QString readStateNote(TReadState state, quint8 exception, qint64 answeredAtMs, qint64 nowMs);
