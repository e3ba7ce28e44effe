#pragma once
#include <QString>

class QObject;

// Sets the caption of a window control by its kind: an action's text, a
// button's or label's text, a group box's title, a captioned field's or a
// toggle switch's caption. False for an object that has no caption.
bool applyCaption(QObject *target, const QString &text);
// The caption applyCaption() would set; empty for an object without one.
QString captionOf(const QObject *target);
