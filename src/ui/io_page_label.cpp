#include "ui/io_page_label.h"
#include "ui/plain_text.h"

#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // It shows what a controller sent: never as markup.
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::setWholeText(const QString &text) {
    setText(text);
    updateToolTip();
    update();
}

QSize TElidedLabel::minimumSizeHint() const {
    // Room for a few characters and the ellipsis.
    const QSize full = QLabel::minimumSizeHint();
    return QSize(qMin(full.width(), fontMetrics().horizontalAdvance(QStringLiteral("MMM…"))), full.height());
}

void TElidedLabel::paintEvent(QPaintEvent *) {
    QPainter p(this);
    const QRect r = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void TElidedLabel::updateToolTip() {
    const bool cut = fontMetrics().horizontalAdvance(text()) > contentsRect().width();
    setToolTip(cut ? plainToolTip(text()) : QString());
}
