#pragma once
#include <QPoint>
#include <QRect>

// Where the DI lamps and DO switches of a table cell sit: `points` squares
// in a row, left to right, DI-1/DO-1 first. The delegate draws them there and
// a click finds its point by the same numbers.
struct TFleetPointsGeometry {
    QRect cell;
    int points = 0;

    static constexpr int Gap = 3;
    int side() const;
    // Point n = 1..points.
    QRect pointRect(int n) const;
    // The point under `pos`, 0 when none.
    int pointAt(const QPoint &pos) const;
    // The width that shows `points` points without squeezing them.
    static int preferredWidth(int points, int height);
};
