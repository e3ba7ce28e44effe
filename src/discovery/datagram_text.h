#pragma once
#include <QByteArray>
#include <QString>

// Bytes of a datagram as text. Controllers answer in ASCII; a name in UTF-8 is
// shown as written, and anything that is not valid UTF-8 is taken one
// character per byte so that no byte is lost or merged.
QString datagramToText(const QByteArray &bytes);

// Text to send: ASCII stays one byte per character; other characters go as UTF-8.
QByteArray textToDatagram(const QString &text);
