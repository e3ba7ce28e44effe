/*
 * Turns values into places on a dial, a thermometer bar and a toggle switch, using only the
 * structs' fields and the rectangle passed in. Both scales go through clampedFraction, so pointer,
 * bar and tick marks agree on where a value lies. Placing a dial mark takes pivot and radius for
 * the rectangle, angleFor for the value, then pointAt to join them.
 */
#include "control/indicator_geometry.h"

#include <QtMath>
#include <cmath>
#include <functional>

namespace {
double clampedFraction(double value, double minimum, double maximum) {
    // The negated comparison also catches a NaN bound, so an empty, reversed or undefined scale
    // gives 0 instead of a division by zero.
    if (!(maximum > minimum) || std::isnan(value)) return 0;
    return qBound(0.0, (value - minimum) / (maximum - minimum), 1.0);
}

QList<TScaleTick> scaleTicks(double minimum, double maximum, int majorIntervals, int minorPerMajor,
                             const std::function<double(double)> &place) {
    QList<TScaleTick> ticks;
    const int majors = qMax(1, majorIntervals);
    const int minors = qMax(1, minorPerMajor);
    const int steps = majors * minors;
    // Both ends are included: 5 major by 5 minor intervals give 26 ticks, 6 of them major. Each
    // value is computed from i, so rounding errors do not add up.
    for (int i = 0; i <= steps; ++i) {
        const double value = minimum + (maximum - minimum) * i / steps;
        ticks.append({value, place(value), i % minors == 0});
    }
    return ticks;
}
}  // namespace

double TDialGeometry::fraction(double value) const { return clampedFraction(value, minimum, maximum); }

// On the default dial, 5 of 0..10 is fraction 0.5 and points straight up at 0 degrees.
double TDialGeometry::angleFor(double value) const { return -sweep / 2 + sweep * fraction(value); }

QList<TScaleTick> TDialGeometry::ticks() const {
    return scaleTicks(minimum, maximum, majorIntervals, minorPerMajor, [this](double v) { return angleFor(v); });
}

QPointF TDialGeometry::pivot(const QRectF &area) const {
    // The arc's top stays 8% of the height below the area's top edge.
    return QPointF(area.center().x(), area.top() + radius(area) + area.height() * 0.08);
}

double TDialGeometry::radius(const QRectF &area) const {
    // The arc's ends lie at radius * sin(sweep / 2) either side of the pivot.
    const double halfWidth = area.width() / 2 / std::sin(qDegreesToRadians(sweep / 2));
    // For 200 by 100 and a 120 degree sweep, the width allows about 104 and the height 85, so the
    // radius is 85.
    return qMax(0.0, qMin(halfWidth * 0.9, area.height() * 0.85));
}

QPointF TDialGeometry::pointAt(const QPointF &pivot, double radius, double angle) {
    // Zero is straight up, so sine drives x and cosine drives y, subtracted because y grows
    // downwards.
    const double a = qDegreesToRadians(angle);
    return QPointF(pivot.x() + radius * std::sin(a), pivot.y() - radius * std::cos(a));
}

double TThermometerGeometry::fraction(double value) const { return clampedFraction(value, minimum, maximum); }

double TThermometerGeometry::barHeight(double value, double trackHeight) const {
    return fraction(value) * qMax(0.0, trackHeight);
}

double TThermometerGeometry::yFor(double value, double top, double trackHeight) const {
    return top + qMax(0.0, trackHeight) - barHeight(value, trackHeight);
}

QList<TScaleTick> TThermometerGeometry::ticks() const {
    return scaleTicks(minimum, maximum, majorIntervals, minorPerMajor, [this](double v) { return fraction(v); });
}

QRectF TSwitchGeometry::track(const QRectF &area) const {
    // The width is capped at twice the height so that the half-as-high track still fits: 100 by 20
    // gives a track of 40 by 20.
    const double width = qMax(0.0, qMin(area.width() * 0.9, area.height() * 2.0));
    const double height = width / 2;
    return QRectF(area.center().x() - width / 2, area.center().y() - height / 2, width, height);
}

QRectF TSwitchGeometry::knob(const QRectF &area, bool on) const {
    const QRectF t = track(area);
    const double margin = t.height() * 0.1;
    const double side = qMax(0.0, t.height() - 2 * margin);
    // On a 40 by 20 track the margin is 2 and the side 16, so the knob starts 2 from the left when
    // off and 22 when on.
    const double x = on ? t.right() - margin - side : t.left() + margin;
    return QRectF(x, t.top() + margin, side, side);
}
