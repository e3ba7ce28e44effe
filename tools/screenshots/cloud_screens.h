#pragma once
#include <QString>

class QTextStream;

// The cloud window signed in, with a page of devices and their rows, in the
// active language: cloud-<tag>.png. The answers are the cloud's own shapes,
// read by the window's logic as they would come over the network.
bool saveCloudWindow(const QString &dir, const QString &tag, QTextStream &out);
