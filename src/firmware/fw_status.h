#pragma once
#include <QString>

// Where the upgrade stands, as the status pane names it.
enum class TeStatus { sNoStart, sWait, sCommErr, sRetry, sSucceed, sFail };

// The fixed caption of a status.
QString statusCaption(TeStatus s);
