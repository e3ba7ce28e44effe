/*
 * Paints a label's text cut to its width and keeps a tool tip that makes up for what is missing.
 * Painting and the tool tip's width test both start from shownText(), so they agree on when the
 * text is cut. A change of text, note or width runs updateToolTip().
 */
#include "ui/io_page_label.h"
#include "ui/plain_text.h"

#include <QPainter>
#include <QStyle>

TElidedLabel::TElidedLabel(QWidget *parent) : QLabel(parent) {
    // Ignored lets the layout squeeze the label below the width of its text; the cutting relies on
    // that.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // It shows what a controller sent: never as markup.
    setTextFormat(Qt::PlainText);
}

void TElidedLabel::setReadNote(const QString &note, bool stale) {
    if (m_note == note && m_stale == stale) return;
    m_note = note;
    m_stale = stale;
    updateToolTip();
    update();
}

QString TElidedLabel::shownText() const {
    if (m_note.isEmpty() || m_stale) return text();
    return text().trimmed() + QStringLiteral(" —");
}

// Use this rather than setText(), which would leave the tool tip of the former text.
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
    const QString shown = fontMetrics().elidedText(shownText(), Qt::ElideRight, r.width());
    // Not fresh: drawn as the disabled text is, so it never reads as this read's.
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled() && m_note.isEmpty(), shown, foregroundRole());
}

void TElidedLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateToolTip();
}

void TElidedLabel::updateToolTip() {
    const bool cut = fontMetrics().horizontalAdvance(shownText()) > contentsRect().width();
    QStringList tip;
    if (cut) tip << text();
    if (!m_note.isEmpty()) tip << m_note;
    setToolTip(plainToolTip(tip.join(QLatin1Char('\n'))));
}
