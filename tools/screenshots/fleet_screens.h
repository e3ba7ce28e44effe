#pragma once
#include <QString>

class QTextStream;
class TFrmMain;

// The fleet window watching a few dozen simulated controllers (one zeqio-sim
// beside this program, or $ZEQIO_SIM), one of them unreachable, saved as
// fleet-<tag>.png. Without a simulator nothing is saved and true is returned.
bool shootFleetWindow(TFrmMain &window, const QString &dir, const QString &tag, QTextStream &out);
