#pragma once
#include <QtGlobal>
#include <utility>

// What is known of one block of points of a controller (its inputs, its
// outputs, one analog block): a value the controller gave in its last read,
// one it gave earlier and has not confirmed since, or none and why. A view
// draws each state apart: an unread lamp is not an "off" lamp, and a stale
// value is greyed with its age.
enum class TFleetPointState {
    NotRead,     // never asked since the fleet started watching
    Fresh,       // read in the controller's current run of answers
    Refused,     // the controller answered the read with an exception
    Unanswered,  // asked, no answer, nothing read before
    Stale,       // read once; the controller has stopped answering since
};

template <typename T>
struct TFleetReading {
    TFleetPointState state = TFleetPointState::NotRead;
    T value{};          // when Fresh or Stale
    qint64 atMs = 0;    // when it was read (ms since the epoch)
    quint8 exception = 0;  // when Refused

    bool hasValue() const { return state == TFleetPointState::Fresh || state == TFleetPointState::Stale; }
    bool isFresh() const { return state == TFleetPointState::Fresh; }

    void setFresh(T v, qint64 at) {
        state = TFleetPointState::Fresh;
        value = std::move(v);
        atMs = at;
        exception = 0;
    }
    void setRefused(quint8 code) {
        state = TFleetPointState::Refused;
        value = T{};
        exception = code;
    }
    // The controller stopped answering: what was read stays, marked as old.
    void lose() {
        if (state == TFleetPointState::Fresh) state = TFleetPointState::Stale;
        else if (state == TFleetPointState::NotRead) state = TFleetPointState::Unanswered;
    }
};
