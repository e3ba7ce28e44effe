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

QColor TLedLamp::faceColor() const {
    if (m_greyed) return IndicatorColors::scrollBar();
    return m_lit ? IndicatorColors::lampLit() : IndicatorColors::lampOff();
}

QRectF TLedLamp::lightRect() const {
    const int captionHeight = fontMetrics().height() + 4;
    const double side = qMax(0, qMin(width() - 4, height() - captionHeight - 4));
    return QRectF((width() - side) / 2, 2, side, side);
}

QSize TLedLamp::sizeHint() const {
    const int captionWidth = fontMetrics().horizontalAdvance(m_caption) + 8;
    return QSize(qMax(48, captionWidth), 40 + fontMetrics().height() + 8);
}

void TLedLamp::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF light = lightRect();
    p.setPen(QPen(QColor(60, 60, 60), 1));
    p.setBrush(faceColor());
    p.drawEllipse(light);
    if (m_lit && !m_greyed) {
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
