/*
 * Checks the condition from a timer inside a nested event loop, then asks it once more for the
 * result.
 */
#include "support/run_until.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

bool runUntil(const std::function<bool()> &done, int timeoutMs, int pollMs) {
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() > timeoutMs) loop.quit();
    });
    poll.start(pollMs);
    loop.exec();
    return done();
}
