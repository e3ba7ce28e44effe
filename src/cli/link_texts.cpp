/*
 * Turns the link's own log texts into worded ones from the string resources, and hands a text it
 * does not recognise back unchanged.
 */
#include "cli/link_texts.h"

#include <QRegularExpression>

#include "base/resource_strings.h"

namespace {

const QString kConnected = QStringLiteral("已连接:");

QString socketCodeMeaning(int code) {
    switch (code) {
    case 10061: return resStr(QStringLiteral("resCliNetRefused"));
    case 10060: return resStr(QStringLiteral("resCliNetTimedOut"));
    case 10054: return resStr(QStringLiteral("resCliNetReset"));
    case 10065: return resStr(QStringLiteral("resCliNetUnreachable"));
    case 10049: return resStr(QStringLiteral("resCliNetAddressInvalid"));
    case 11001: return resStr(QStringLiteral("resCliNetAddressInvalid"));
    default: return resStr(QStringLiteral("resCliNetOther"));
    }
}

}  // namespace

bool isConnectedNote(const QString &logged) { return logged.startsWith(kConnected); }

QString terminalLinkText(const QString &logged) {
    // The whole text must be the prefix and digits. "错误:10061" captures "10061", which picks the
    // resCliNetRefused wording and is also shown as it came; a code the switch does not list gets
    // resCliNetOther, still with its number.
    static const QRegularExpression error(QStringLiteral("^错误:(\\d+)$"));
    if (const QRegularExpressionMatch m = error.match(logged); m.hasMatch())
        return resStr(QStringLiteral("resCliNetError")).arg(socketCodeMeaning(m.captured(1).toInt()), m.captured(1));
    if (isConnectedNote(logged)) return resStr(QStringLiteral("resCliNetConnected")).arg(logged.mid(kConnected.size()));
    return logged;
}
