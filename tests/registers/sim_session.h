#pragma once
#include <QDeadlineTimer>
#include <QStringList>

#include "support/sim_process.h"

// Runs commands on the simulator's console and waits until it has carried
// them out (it echoes a token after them). False when one was refused.
inline bool simDo(SimProcess &sim, const QStringList &lines) {
    static int serial = 0;
    const QByteArray token = "done-" + QByteArray::number(++serial);
    for (const QString &line : lines) sim.command(line);
    sim.command(QStringLiteral("echo ") + QString::fromLatin1(token));
    QByteArray out;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (sim.process().waitForReadyRead(100)) out += sim.process().readAllStandardOutput();
        if (out.contains(token)) return !out.contains("ERR");
    }
    return false;
}
