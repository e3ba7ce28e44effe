/*
 * Writes and reads the caption of a control known only as a QObject, by trying one supported type
 * after another. The two functions have to list the same types in the same order, or a caption set
 * by one could not be read back by the other.
 */
#include "ui/caption_target.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>

#include "ui/bar_field.h"
#include "ui/toggle_switch.h"

// qobject_cast yields null for a null target too, so that also ends in false.
bool applyCaption(QObject *target, const QString &text) {
    if (auto *a = qobject_cast<QAction *>(target)) a->setText(text);
    else if (auto *b = qobject_cast<QAbstractButton *>(target)) b->setText(text);
    else if (auto *l = qobject_cast<QLabel *>(target)) l->setText(text);
    else if (auto *g = qobject_cast<QGroupBox *>(target)) g->setTitle(text);
    else if (auto *f = qobject_cast<TBarField *>(target)) f->setCaption(text);
    else if (auto *s = qobject_cast<TToggleSwitch *>(target)) s->setCaption(text);
    else return false;
    return true;
}

QString captionOf(const QObject *target) {
    if (auto *a = qobject_cast<const QAction *>(target)) return a->text();
    if (auto *b = qobject_cast<const QAbstractButton *>(target)) return b->text();
    if (auto *l = qobject_cast<const QLabel *>(target)) return l->text();
    if (auto *g = qobject_cast<const QGroupBox *>(target)) return g->title();
    if (auto *f = qobject_cast<const TBarField *>(target)) return f->caption();
    if (auto *s = qobject_cast<const TToggleSwitch *>(target)) return s->caption();
    // A control whose caption is empty gives the same result; only applyCaption() tells the two
    // cases apart.
    return QString();
}
