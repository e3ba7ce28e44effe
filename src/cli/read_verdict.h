#pragma once
#include <QList>
#include <QString>
#include <QStringList>

class TDataBind;
class TPointStates;

// What a read said of the points it asked for, as a caller reports it: the
// points refused (with the exception's name) and those that got no answer,
// each by the name an engineer knows it by.
struct TReadVerdict {
    QStringList refused;     // "the clock (exception 02, illegal data address)"
    QStringList unanswered;  // "the inputs DI-1…4"

    // Done when every point was answered; no answer is the graver news (the
    // line or the controller is in trouble), then refused.
    int exitCode() const;
    // The sentences for stderr, refusals first; none when all was answered.
    QStringList sentences() const;
};

// The verdict on `bindings` by what the read left in `points`. A point read
// twice (a grid row and the block it belongs to) is named once.
TReadVerdict readVerdict(const TPointStates &points, const QList<const TDataBind *> &bindings);
