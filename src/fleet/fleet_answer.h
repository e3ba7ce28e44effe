#pragma once
#include <QByteArray>

// The answer to a request, found in what a fleet connection has received.
struct TFleetAnswer {
    enum TOutcome {
        Incomplete,  // not all of it has arrived
        Complete,    // `frame` holds it, CRC checked
        Mismatch,    // what arrived is no answer to the request
    };
    TOutcome outcome = Incomplete;
    QByteArray frame;
};

// `received` holds the bytes since the request went out; the answer is taken
// out of it when complete.
TFleetAnswer takeFleetAnswer(QByteArray &received, const QByteArray &request);
