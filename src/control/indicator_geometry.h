#pragma once
#include <QList>
#include <QPointF>
#include <QRectF>

// A mark of a scale: where it sits and which value it names.
struct TScaleTick {
    double value = 0;
    double position = 0;  // dial: degrees from straight up, clockwise; thermometer: 0 bottom .. 1 top
    bool major = false;
};

// The 120° dial: the scale runs from -60° (minimum, left) to +60° (maximum,
// right), measured clockwise from straight up. Values beyond the scale pin the
// pointer to its end, as a real needle stops at its peg.
struct TDialGeometry {
    double minimum = 0;
    double maximum = 10;
    double sweep = 120;        // degrees
    int majorIntervals = 5;    // labelled marks: majorIntervals + 1
    int minorPerMajor = 5;     // intervals between two labelled marks

    double fraction(double value) const;  // 0..1 along the scale
    double angleFor(double value) const;  // -sweep/2 .. +sweep/2
    QList<TScaleTick> ticks() const;

    // The pivot of the pointer and the radius of the scale that fit a
    // rectangle, the pivot low so the 120° arc fills the width.
    QPointF pivot(const QRectF &area) const;
    double radius(const QRectF &area) const;
    // The point at `radius` from `pivot` in the direction of `angle`.
    static QPointF pointAt(const QPointF &pivot, double radius, double angle);
};

// The thermometer: a vertical bar whose height is the value's place on the
// scale, empty at the minimum and full at the maximum, pinned at both ends.
struct TThermometerGeometry {
    double minimum = -100;
    double maximum = 200;
    int majorIntervals = 6;
    int minorPerMajor = 5;

    double fraction(double value) const;
    double barHeight(double value, double trackHeight) const;
    // The y of a value within a track whose top is `top` (y grows downwards).
    double yFor(double value, double top, double trackHeight) const;
    QList<TScaleTick> ticks() const;
};

// The toggle switch: a track with a knob at its left end (off) or right end
// (on). Only the track takes a press, so a click on the caption does nothing.
struct TSwitchGeometry {
    QRectF track(const QRectF &area) const;
    QRectF knob(const QRectF &area, bool on) const;
    bool hit(const QRectF &area, const QPointF &point) const { return track(area).contains(point); }
};
