#include "simulated_read.h"

#include <QTextStream>

#include "app/main_controller.h"
#include "app/serial_fields.h"
#include "base/process_state.h"
#include "registers/device_road.h"
#include "support/run_until.h"

bool TSimulatedRead::run(TMainController &c, int kind, QTextStream &out) {
    QStringList args{QStringLiteral("--kind"), QString::number(kind), QStringLiteral("--no-tcp"), QStringLiteral("--no-udp")};
    // The four-channel LC is shown with current inputs, as its pictures are set up.
    if (kind == 14) args << QStringLiteral("--current");
    if (!m_sim.start(args)) {
        out << "FAILED to start zeqio-sim: " << m_sim.errorString() << Qt::endl;
        return false;
    }
    // A few inputs and outputs on, so that the lamps and switches show something.
    for (const char *command : {"di 1 on", "di 3 on", "do 2 on"}) m_sim.request(QString::fromLatin1(command));
    c.serialFields().setText(TSerialFields::CommName, m_sim.serialPath());
    if (!c.ActionUartOpen()) {
        out << "FAILED to open " << m_sim.serialPath() << Qt::endl;
        return false;
    }
    processState().setCurrentDevId(1);
    c.road().dxBarLargeButtonQueryClick();
    if (!runUntil([&c] { return c.road().queue().isEmpty(); }, 120000, 20)) {
        out << "FAILED: the read of the simulator on " << m_sim.serialPath() << " did not finish" << Qt::endl;
        return false;
    }
    return true;
}
