#pragma once
#include <QString>

class QTextStream;

// The firmware window after "Start Update", waiting for the controller to be
// powered up into its bootloader: fwup-<tag>-prompting.png. The port is a
// pseudo-terminal that stays silent, as a controller not yet powered up is.
bool saveFirmwarePrompting(const QString &dir, const QString &tag, QTextStream &out);
