/*
 * Decodes each datagram on its own as UTF-8, and one malformed sequence sends the whole of it to
 * Latin-1.
 */
#include "discovery/datagram_text.h"

#include <QStringDecoder>

QString datagramToText(const QByteArray &bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8(bytes);
    if (utf8.hasError()) return QString::fromLatin1(bytes);
    return text;
}

QByteArray textToDatagram(const QString &text) { return text.toUtf8(); }
