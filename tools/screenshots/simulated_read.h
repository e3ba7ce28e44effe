#pragma once
#include <QString>

#include "support/sim_process.h"

class QTextStream;
class TMainController;

// A simulated controller of the window's product kind on a pseudo-terminal,
// read as an operator reads one: its port typed in and opened, "Read
// Parameters" pressed, every answer in. The pictures then show the
// simulator's values, not a window that has read nothing.
class TSimulatedRead {
public:
    // False (and why, on `out`) when the simulator did not start or the read did not finish.
    bool run(TMainController &controller, int kind, QTextStream &out);

private:
    SimProcess m_sim;
};
