#pragma once
#include <QRect>

#include "fleet/fleet_points_geometry.h"

// Where the parts of a controller's card in the tiles view sit: its name
// and state on top, a row of DI lamps, a row of DO lamps, the analog values
// below. The delegate draws them there; a click on a DO lamp finds its
// output by the same numbers.
struct TFleetTileGeometry {
    static constexpr int Width = 220;
    static constexpr int Height = 126;
    static constexpr int Margin = 6;
    static constexpr int LineHeight = 18;

    QRect card;  // the whole tile, as the view gives it
    int points = 0;

    QRect inner() const { return card.adjusted(Margin, Margin, -Margin, -Margin); }
    QRect nameRect() const;
    QRect stateRect() const;
    // The label ("DI"/"DO") sits left of its lamps.
    QRect inputsRect() const;
    QRect outputsRect() const;
    QRect analogRect() const;
    TFleetPointsGeometry inputs() const { return {inputsRect(), points}; }
    TFleetPointsGeometry outputs() const { return {outputsRect(), points}; }
};
