#pragma once
#include <QList>
#include <QMutex>
#include <QString>

// Every handler call of the push library, in the order it arrived. The
// handlers run on the library's network thread, so the list is locked.
struct TPushEvent {
    enum Kind { ConnAck, SubAck, UnsubAck, PubAck, DataPoint, DevStatus, OpResponse, Log } kind;
    int number = 0;  // return code, message id or log level
    QString a, b, c;  // the texts in parameter order
};

class TPushEvents {
public:
    static TPushEvents &instance();
    // Registers every handler of the library with this recorder.
    static void installHandlers();

    void add(const TPushEvent &e);
    QList<TPushEvent> all() const;
    QList<TPushEvent> of(TPushEvent::Kind kind) const;
    void clear();

private:
    mutable QMutex m_mutex;
    QList<TPushEvent> m_events;
};
