/*
 * Filters key presses by turning each into a character code and asking tcpPortKeyAccepted about
 * it.
 */
#include "ui/tcp_port_key_filter.h"

#include <QKeyEvent>

#include "link/tcp_port_edit.h"

bool TTcpPortKeyFilter::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    int code = -1;
    if (key->key() == Qt::Key_Backspace) code = 8;
    else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) code = 13;
    // Ctrl+letter is the control code the letter has always produced (Ctrl+V 22).
    else if ((key->modifiers() & Qt::ControlModifier) && key->key() >= Qt::Key_A && key->key() <= Qt::Key_Z)
        code = key->key() - Qt::Key_A + 1;
    else if (!key->text().isEmpty() && key->text().at(0).isPrint()) code = key->text().at(0).unicode();
    // A code still at -1 means the key types nothing, so it passes on. Returning true stops the
    // event before the watched object sees it.
    if (code >= 0 && !tcpPortKeyAccepted(code)) return true;
    return QObject::eventFilter(watched, event);
}
