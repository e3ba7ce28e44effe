/*
 * Paints an indicator as a dial with its caption, unit and value text. setIndicator keeps a copy
 * of the indicator, carries its scale limits into m_geometry and schedules a repaint. paintEvent
 * then takes the marks, labels and pointer from that one geometry laid over dialRect, so they
 * share the same scale. Whether the pointer appears and how bright it is depends on the reading's
 * state.
 */
#include "ui/dial_meter.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/indicator_colors.h"

TDialMeter::TDialMeter(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TDialMeter::setIndicator(const TIoPanelState::TIndicator &indicator) {
    m_indicator = indicator;
    m_geometry.minimum = indicator.scale.minimum;
    m_geometry.maximum = indicator.scale.maximum;
    // Spans above 10 get 4 intervals and the others 5, so a span of 20 divides into steps of 5 and
    // a span of 10 into steps of 2.
    m_geometry.majorIntervals = indicator.scale.maximum - indicator.scale.minimum > 10 ? 4 : 5;
    update();
}

QRectF TDialMeter::dialRect() const {
    // Keeps a text line free above the dial and room for the value below. With a text height of 16
    // in a 200 x 170 widget the area is 184 x 108, starting at y = 22; qMax keeps a very low
    // widget from giving a negative height.
    const int textHeight = fontMetrics().height();
    return QRectF(8, textHeight + 6, width() - 16, qMax(0, height() - 3 * textHeight - 14));
}

void TDialMeter::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = m_indicator.active;
    const QColor scale = active ? QColor(Qt::black) : IndicatorColors::scrollBar();
    const QColor caption = active ? palette().color(QPalette::WindowText) : IndicatorColors::greyedMeterCaption();
    const int textHeight = fontMetrics().height();

    p.setPen(caption);
    p.drawText(QRectF(0, 2, width(), textHeight + 2), Qt::AlignHCenter, m_indicator.caption);

    const QRectF area = dialRect();
    const QPointF pivot = m_geometry.pivot(area);
    const double radius = m_geometry.radius(area);
    // Too small for a dial: only the caption has been drawn, and the value line is left out too.
    if (radius <= 1) return;

    // The arc, its marks and the labels of the long marks.
    p.setPen(QPen(scale, 1.5));
    const double half = m_geometry.sweep / 2;
    // Angles are in sixteenths of a degree from three o'clock. A sweep of 120° starts at (90 - 60)
    // * 16 = 480 and spans 1920, which centres it on the top.
    p.drawArc(QRectF(pivot.x() - radius, pivot.y() - radius, 2 * radius, 2 * radius), int((90 - half) * 16),
              int(m_geometry.sweep * 16));
    QFont small = font();
    // pointSizeF is -1 for a font set in pixels, so the lower limit of 6 also covers that case.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    p.setFont(small);
    for (const TScaleTick &t : m_geometry.ticks()) {
        const double inner = radius - (t.major ? radius * 0.12 : radius * 0.06);
        p.drawLine(TDialGeometry::pointAt(pivot, inner, t.position), TDialGeometry::pointAt(pivot, radius, t.position));
        if (t.major) {
            const QPointF at = TDialGeometry::pointAt(pivot, radius * 0.74, t.position);
            const QString label = QString::number(t.value, 'g', 4);
            p.drawText(QRectF(at.x() - 20, at.y() - 8, 40, 16), Qt::AlignCenter, label);
        }
    }
    // Back to the widget's font, as the unit and the value line below are not drawn small.
    p.setFont(font());

    // The pointer: black with white fill when active, grey when greyed or
    // stale; none without a value, which would read as a reading of zero.
    const bool pointer = m_indicator.read.hasValue();
    const bool bright = active && m_indicator.read.state == TReadState::Fresh;
    const double angle = pointerAngle();
    const QPointF tip = TDialGeometry::pointAt(pivot, radius * 0.95, angle);
    // The needle is a thin triangle: its tip nearly reaches the arc, and its two base corners lie
    // at right angles to it, 5% of the radius from the pivot.
    const QPointF left = TDialGeometry::pointAt(pivot, radius * 0.05, angle - 90);
    const QPointF right = TDialGeometry::pointAt(pivot, radius * 0.05, angle + 90);
    QPainterPath needle;
    needle.moveTo(tip);
    needle.lineTo(left);
    needle.lineTo(right);
    needle.closeSubpath();
    p.setPen(QPen(bright ? QColor(Qt::black) : IndicatorColors::greyPointer(), 1));
    p.setBrush(bright ? QColor(Qt::white) : IndicatorColors::greyPointer());
    // The hub below is drawn even without a value; only the needle is left out.
    if (pointer) p.drawPath(needle);
    p.drawEllipse(pivot, radius * 0.05, radius * 0.05);

    // The unit sits under the pivot, where the pointer never goes.
    p.setPen(scale);
    p.drawText(QRectF(pivot.x() - 40, pivot.y() + radius * 0.06, 80, textHeight), Qt::AlignCenter, m_indicator.unit);

    p.setPen(caption);
    p.drawText(QRectF(0, height() - textHeight - 4, width(), textHeight + 2), Qt::AlignHCenter,
               shownText());
}
