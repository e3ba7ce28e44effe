#pragma once
#include <QModelIndex>

class QPainter;
struct TFleetPointsGeometry;

// The fleet's lamps, one drawing for the table cells and the tiles: lit
// green for a set input, filled blue for an output that is on, hollow for
// off; a stale reading keeps its lamps greyed; points without a reading (not
// read, refused, unanswered) are dotted outlines with a bar, never an "off"
// lamp. An alarm input has a red ring.
void drawFleetLamps(QPainter *painter, const TFleetPointsGeometry &g, int state, int bits, bool output, int alarmInputs);

// The background of a row with an alarm: red while not acknowledged, a pale
// amber once acknowledged and still listed; invalid for none.
QColor fleetAlarmColor(const QModelIndex &index);
