#pragma once
#include <QString>

class QTextStream;
class TFrmMain;

// The profile diff dialog and the trend window of a four-channel model, filled
// with example values, saved as <base>-profile-diff.png and <base>-trend.png.
bool shootToolWindows(TFrmMain &window, const QString &dir, const QString &base, QTextStream &out);
