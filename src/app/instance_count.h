#pragma once
#include <QString>

// The number of running processes whose executable file name equals
// `exeFileName`, compared without regard to letter case. A process whose
// executable link cannot be read (another user's) is judged by its command
// name, which the kernel cuts to 15 characters.
int countInstancesOf(const QString &exeFileName, const QString &procRoot = QStringLiteral("/proc"));

// countInstancesOf() for this program's own executable, this process included.
int countOwnInstances();
