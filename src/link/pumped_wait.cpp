/*
 * Runs a local event loop until a single-shot timer quits it; negative waits count as 0.
 */
#include "link/pumped_wait.h"

#include <QEventLoop>
#include <QTimer>

void pumpedWait(int ms) {
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(ms < 0 ? 0 : ms);
    loop.exec();
}
