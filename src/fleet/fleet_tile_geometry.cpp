/*
 * Divides a card into text lines of equal height counted from the top of its inner area, with the
 * analog values taking whatever is left.
 */
#include "fleet/fleet_tile_geometry.h"

namespace {
constexpr int kLabelWidth = 24;

QRect line(const QRect &inner, int k, int label) {
    return QRect(inner.left() + label, inner.top() + k * TFleetTileGeometry::LineHeight, inner.width() - label,
                 TFleetTileGeometry::LineHeight);
}
}  // namespace

QRect TFleetTileGeometry::nameRect() const { return line(inner(), 0, 0); }
QRect TFleetTileGeometry::stateRect() const { return line(inner(), 1, 0); }
QRect TFleetTileGeometry::inputsRect() const { return line(inner(), 2, kLabelWidth); }
QRect TFleetTileGeometry::outputsRect() const { return line(inner(), 3, kLabelWidth); }
QRect TFleetTileGeometry::analogRect() const {
    const QRect i = inner();
    // QRect's bottom() is the last row inside, hence the + 1: a card 126 high leaves 114 inside
    // and 42 here.
    return QRect(i.left(), i.top() + 4 * LineHeight, i.width(), i.bottom() - (i.top() + 4 * LineHeight) + 1);
}
