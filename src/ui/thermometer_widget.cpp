/*
 * Draws one indicator as a thermometer. setIndicator stores the reading and copies its scale
 * limits into the geometry, which then supplies tick positions and bar height. trackRect fixes the
 * tube from the widget's size and font, and the ticks, labels, bulb and bar are placed from it, so
 * a change there moves them all.
 */
#include "ui/thermometer_widget.h"

#include <QPainter>

#include "ui/indicator_colors.h"

TThermometer::TThermometer(QWidget *parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TThermometer::setIndicator(const TIoPanelState::TIndicator &indicator) {
    m_indicator = indicator;
    m_geometry.minimum = indicator.scale.minimum;
    m_geometry.maximum = indicator.scale.maximum;
    // The caption, unit and scale labels all enter minimumSizeHint, so the layout has to ask
    // again.
    updateGeometry();
    update();
}

// Leaves room for the caption above and for the bulb and value below. With a text height of 16 and
// a widget 220 high, top is 28 and bottom 172, a tube 144 high. A widget too low for this gets a
// height of 0, not a negative one.
QRectF TThermometer::trackRect() const {
    const int textHeight = fontMetrics().height();
    const double top = textHeight + 12;
    const double bottom = height() - 2 * textHeight - 16;
    return QRectF(width() / 2.0 - 5, top, 10, qMax(0.0, bottom - top));
}

QFont TThermometer::labelFont() const {
    QFont small = font();
    // A font sized in pixels reports a point size of -1, which ends at the floor of 6 too.
    small.setPointSizeF(qMax(6.0, small.pointSizeF() * 0.8));
    return small;
}

QRectF TThermometer::labelRect(double y) const {
    const QRectF track = trackRect();
    // The 14 covers a gap of 4, a major tick of 8 and 2 more before the text; paintEvent draws the
    // ticks with the same numbers.
    return QRectF(track.right() + 14, y - 8, width() - track.right() - 14, 16);
}

QSize TThermometer::minimumSizeHint() const {
    const QFontMetrics small(labelFont());
    int label = 0;
    for (const TScaleTick &t : m_geometry.ticks())
        if (t.major) label = qMax(label, small.horizontalAdvance(QString::number(t.value, 'g', 4)));
    // The tube is centred: each half holds half the tube, the ticks and a label.
    const int right = 5 + 14 + label + 4;
    const int left = 5 + 8 + fontMetrics().horizontalAdvance(m_indicator.unit) + 2;
    const int caption = fontMetrics().horizontalAdvance(m_indicator.caption) + 4;
    // The wider half counts twice because the tube stays in the middle: halves of 30 and 53 need
    // 106.
    return QSize(qMax(caption, 2 * qMax(left, right)), 4 * fontMetrics().height() + 60);
}

void TThermometer::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool active = m_indicator.active;
    const QColor scale = active ? QColor(Qt::black) : IndicatorColors::scrollBar();
    const QColor caption = active ? palette().color(QPalette::WindowText) : IndicatorColors::greyedMeterCaption();
    const QColor bar = active ? IndicatorColors::mercury() : IndicatorColors::scrollBar();
    const int textHeight = fontMetrics().height();

    p.setPen(caption);
    p.drawText(QRectF(0, 2, width(), textHeight + 2), Qt::AlignHCenter, m_indicator.caption);

    const QRectF track = trackRect();
    p.setPen(QPen(scale, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(track.adjusted(-2, -4, 2, 2), 6, 6);
    const double bulb = track.width() * 1.8;
    p.setBrush(bar);
    p.drawEllipse(QPointF(track.center().x(), track.bottom() + bulb / 2), bulb / 2, bulb / 2);
    // Without a value the tube stays empty rather than show -100 ℃.
    const double h = m_indicator.read.hasValue() ? barHeight() : 0;
    // Set after the bulb is drawn, so a stale reading changes the colour of the column only.
    if (m_indicator.read.state == TReadState::Stale) p.setBrush(IndicatorColors::stale(bar));
    p.setPen(Qt::NoPen);
    // The extra 1 reaches below the tube's end to join the column to the bulb.
    p.drawRect(QRectF(track.left(), track.bottom() - h, track.width(), h + 1));

    p.setFont(labelFont());
    p.setPen(QPen(scale, 1));
    for (const TScaleTick &t : m_geometry.ticks()) {
        const double y = m_geometry.yFor(t.value, track.top(), track.height());
        const double length = t.major ? 8 : 4;
        p.drawLine(QPointF(track.right() + 4, y), QPointF(track.right() + 4 + length, y));
        if (t.major)
            p.drawText(labelRect(y), Qt::AlignLeft | Qt::AlignVCenter, QString::number(t.value, 'g', 4));
    }
    p.setFont(font());
    p.drawText(QRectF(0, track.top(), track.left() - 8, textHeight), Qt::AlignRight | Qt::AlignVCenter,
               m_indicator.unit);

    p.setPen(caption);
    p.drawText(QRectF(0, height() - textHeight - 4, width(), textHeight + 2), Qt::AlignHCenter,
               shownText());
}
