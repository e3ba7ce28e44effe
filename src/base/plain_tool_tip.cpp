#include "base/plain_tool_tip.h"

QString plainToolTip(const QString &text) {
    // Without a "<" there is no tag, and a tip shows such a text as it is.
    if (!text.contains(u'<')) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}
