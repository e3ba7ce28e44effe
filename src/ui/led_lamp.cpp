/*
 * Draws a round light with a caption from four stored values: lit, greyed, read state and caption.
 * The setters repaint only on a change. paintEvent() takes the colour from faceColor() and the
 * place from lightRect(), so a caller asking for either gets what is painted.
 */
#include "ui/led_lamp.h"

#include <QPainter>

#include "ui/indicator_colors.h"

TLedLamp::TLedLamp(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TLedLamp::setLit(bool lit) {
    if (m_lit == lit) return;
    m_lit = lit;
    update();
}

void TLedLamp::setCaption(const QString &caption) {
    if (m_caption == caption) return;
    m_caption = caption;
    update();
}

void TLedLamp::setGreyed(bool greyed) {
    if (m_greyed == greyed) return;
    m_greyed = greyed;
    update();
}

void TLedLamp::setReadState(TReadState state) {
    if (m_read == state) return;
    m_read = state;
    update();
}

// The order matters: greyed wins over everything, then a missing value, and only then does lit
// count. A stale value keeps its lit or off colour, passed through stale().
QColor TLedLamp::faceColor() const {
    if (m_greyed) return IndicatorColors::scrollBar();
    if (!showsValue()) return IndicatorColors::unknownFace();
    const QColor face = m_lit ? IndicatorColors::lampLit() : IndicatorColors::lampOff();
    return m_read == TReadState::Stale ? IndicatorColors::stale(face) : face;
}

// The largest square left above the caption, centred across. With a font height of 16 in a 48 by
// 64 widget the caption takes 20, so the side is min(44, 40) = 40 and the left edge 4. In a tiny
// widget the side stops at 0 instead of going negative.
QRectF TLedLamp::lightRect() const {
    const int captionHeight = fontMetrics().height() + 4;
    const double side = qMax(0, qMin(width() - 4, height() - captionHeight - 4));
    return QRectF((width() - side) / 2, 2, side, side);
}

// Leaves a light of 40 pixels: the added 8 covers the 4 of caption spacing and the 4 of margin
// that lightRect() takes off.
QSize TLedLamp::sizeHint() const {
    const int captionWidth = fontMetrics().horizontalAdvance(m_caption) + 8;
    return QSize(qMax(48, captionWidth), 40 + fontMetrics().height() + 8);
}

void TLedLamp::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF light = lightRect();
    const bool unknown = !m_greyed && !showsValue();
    // An input nobody has read is neither lit nor off: a hollow lamp with a
    // question mark, never the dark green of "off".
    p.setPen(unknown ? QPen(IndicatorColors::unknownOutline(), 1, Qt::DashLine) : QPen(QColor(60, 60, 60), 1));
    p.setBrush(faceColor());
    p.drawEllipse(light);
    if (unknown) {
        p.setPen(IndicatorColors::unknownOutline());
        p.drawText(light, Qt::AlignCenter, m_read == TReadState::Refused ? QStringLiteral("×") : QStringLiteral("?"));
    }
    if (m_lit && !m_greyed && m_read == TReadState::Fresh) {
        // A small highlight so a lit lamp reads as lit in grey-scale prints too.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QRectF(light.left() + light.width() * 0.22, light.top() + light.height() * 0.15,
                             light.width() * 0.25, light.height() * 0.2));
    }
    p.setPen(m_greyed ? IndicatorColors::greyedCaption() : palette().color(QPalette::WindowText));
    p.drawText(QRectF(0, light.bottom() + 2, width(), height() - light.bottom() - 2), Qt::AlignHCenter | Qt::AlignTop,
               m_caption);
}
