/*
 * Works out how tool bar captions fit: captionOnTwoLines tries every space of one caption as a
 * break, and fitCaptionStyle adds up the button widths style by style until a total fits the room.
 */
#include "app/tool_bar_fit.h"

#include <algorithm>

QString captionOnTwoLines(const QString &caption, const std::function<int(const QString &line)> &width) {
    QString best = caption;
    int bestWidth = width(caption);
    for (qsizetype at = caption.indexOf(u' '); at >= 0; at = caption.indexOf(u' ', at + 1)) {
        const QString first = caption.left(at).trimmed();
        const QString second = caption.mid(at + 1).trimmed();
        // A leading or trailing space ("Restart ") is no break between words.
        if (first.isEmpty() || second.isEmpty()) continue;
        const int wider = std::max(width(first), width(second));
        // Strictly less: a break that gains nothing over one line is not made, and among equal
        // breaks the first wins.
        if (wider < bestWidth) {
            bestWidth = wider;
            best = first + u'\n' + second;
        }
    }
    return best;
}

int TBarButtonWidths::in(TCaptionStyle style) const {
    switch (style) {
    case TCaptionStyle::OneLine: return oneLine;
    case TCaptionStyle::Narrow: return narrow;
    case TCaptionStyle::IconOnly: return iconOnly;
    }
    return oneLine;
}

TCaptionStyle fitCaptionStyle(int room, int gap, const QList<TBarButtonWidths> &buttons) {
    for (const TCaptionStyle style : {TCaptionStyle::OneLine, TCaptionStyle::Narrow}) {
        // Gaps lie only between buttons: three of width 50 with a gap of 4 need 158, and a room of
        // exactly 158 is enough.
        int total = buttons.isEmpty() ? 0 : gap * int(buttons.size() - 1);
        for (const TBarButtonWidths &b : buttons) total += b.in(style);
        if (total <= room) return style;
    }
    return TCaptionStyle::IconOnly;
}
