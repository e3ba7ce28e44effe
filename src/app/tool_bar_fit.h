#pragma once
#include <QList>
#include <QString>
#include <functional>

// How the large buttons of the main tool bar show their captions when the
// window gives the bar less room than it was designed for (the log hidden
// narrows the window by a third). A caption is never cut inside a word:
// - OneLine: as designed, every caption on one line, no button narrower than
//   a set minimum;
// - Narrow: each button as narrow as its caption allows, the caption broken
//   onto a second line between two of its words;
// - IconOnly: where even that does not fit, icons, with the caption as tool tip.
enum class TCaptionStyle { OneLine, Narrow, IconOnly };

// The caption on two lines, broken at the space that makes the wider line the
// narrowest (by `width`, the drawn width of a line). A caption without a space
// stays on one line: a Chinese caption does not separate its words, and a
// break between two of its characters could fall inside a word.
QString captionOnTwoLines(const QString &caption, const std::function<int(const QString &line)> &width);

// One button's width in each style.
struct TBarButtonWidths {
    int oneLine = 0;
    int narrow = 0;
    int iconOnly = 0;
    int in(TCaptionStyle style) const;
};

// The first style, in the order of TCaptionStyle, in which all the buttons and
// the `gap`s between them fit into `room`; icons only when none does. One
// style for the whole bar, so its buttons stay alike.
TCaptionStyle fitCaptionStyle(int room, int gap, const QList<TBarButtonWidths> &buttons);
