#pragma once
#include <QMessageBox>
#include <QString>

#include "base/plain_tool_tip.h"

class QLabel;
class QWidget;

// Texts from a controller, a file name or the cloud are shown as they are:
// a label, a tool tip or a message box would otherwise render what merely
// looks like markup.

// The label shows its text plainly from now on.
QLabel *plainLabel(QLabel *label);
// A modal message box whose text is plain.
QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text);
