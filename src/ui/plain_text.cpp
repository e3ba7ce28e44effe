/*
 * Turns off Qt's default guessing of the text format for labels and message boxes, so a string
 * containing tags appears literally.
 */
#include "ui/plain_text.h"

#include <QLabel>

QLabel *plainLabel(QLabel *label) {
    label->setTextFormat(Qt::PlainText);
    return label;
}

QMessageBox::StandardButton showPlainMessage(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                             const QString &text) {
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}
