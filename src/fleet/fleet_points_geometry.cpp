/*
 * Lays out a row of equal squares, numbered from 1, in a table cell; pointAt() tests the
 * rectangles pointRect() gives, so drawing and hit-testing can share one layout.
 */
#include "fleet/fleet_points_geometry.h"

#include <algorithm>

int TFleetPointsGeometry::side() const {
    if (points <= 0) return 0;
    const int byHeight = cell.height() - 2 * Gap;
    // The row takes Gap + points * (side + Gap), solved here for the side.
    const int byWidth = (cell.width() - Gap) / points - Gap;
    return std::max(0, std::min({byHeight, byWidth, 16}));
}

QRect TFleetPointsGeometry::pointRect(int n) const {
    if (n < 1 || n > points) return {};
    const int s = side();
    const int top = cell.top() + (cell.height() - s) / 2;
    return QRect(cell.left() + Gap + (n - 1) * (s + Gap), top, s, s);
}

int TFleetPointsGeometry::pointAt(const QPoint &pos) const {
    for (int n = 1; n <= points; ++n)
        if (pointRect(n).contains(pos)) return n;
    // 0 means no point: the position is in a gap or outside the squares.
    return 0;
}

int TFleetPointsGeometry::preferredWidth(int points, int height) {
    const int s = std::min(height - 2 * Gap, 16);
    return Gap + points * (s + Gap);
}
