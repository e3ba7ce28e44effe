#pragma once
#include <QIcon>

// The device list's status icons, 32 x 32, drawn here: 0 off-line, 1 on-line.
QIcon cloudStatusIcon(int status);
