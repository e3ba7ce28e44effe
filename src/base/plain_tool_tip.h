#pragma once
#include <QString>

// A tool tip guesses whether its text is markup; one from outside (a
// controller's name, a received frame, a file name, the cloud) must show
// literally what came. The text is wrapped as escaped rich text that keeps
// its line breaks and blanks; a text without "<" needs nothing and stays as it is.
QString plainToolTip(const QString &text);
