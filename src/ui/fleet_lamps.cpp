/*
 * Draws a row of point lamps from a bit mask and chooses the background for rows with an alarm. A
 * lamp's style depends on whether its reading is fresh, stale or absent, and the alarm ring is
 * added independently of that.
 */
#include "ui/fleet_lamps.h"

#include <QColor>
#include <QPainter>

#include "fleet/fleet_points_geometry.h"
#include "registers/point_states.h"
#include "fleet/fleet_table_model.h"

void drawFleetLamps(QPainter *painter, const TFleetPointsGeometry &g, int state, int bits, bool output, int alarmInputs) {
    const auto st = TReadState(state);
    // Negative bits count as no reading, so even a Fresh state then gets the dotted outlines.
    const bool fresh = st == TReadState::Fresh && bits >= 0;
    const bool stale = st == TReadState::Stale && bits >= 0;
    const QColor grey(150, 150, 154);
    const QColor lit = fresh ? (output ? QColor(30, 110, 220) : QColor(40, 180, 60)) : grey;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    for (int n = 1; n <= g.points; ++n) {
        // The half pixel inset keeps the one pixel outline inside the lamp's rectangle.
        const QRectF r = QRectF(g.pointRect(n)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (fresh || stale) {
            // Point n is bit n - 1: bits = 5, binary 101, sets points 1 and 3.
            const bool set = (bits >> (n - 1)) & 1;
            painter->setPen(QPen(lit.darker(130), 1));
            painter->setBrush(set ? (stale ? grey.lighter(115) : lit) : QColor(Qt::transparent));
        } else {
            painter->setPen(QPen(grey, 1, Qt::DotLine));
            painter->setBrush(Qt::NoBrush);
        }
        if (output) painter->drawRoundedRect(r, 2, 2);
        else painter->drawEllipse(r);
        if (!fresh && !stale) painter->drawLine(r.center() - QPointF(r.width() / 4, 0), r.center() + QPointF(r.width() / 4, 0));
        // Uses the same bit numbering, and also rings points that have no reading.
        if ((alarmInputs >> (n - 1)) & 1) {
            painter->setPen(QPen(QColor(200, 30, 30), 1.5));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(r.adjusted(-1.5, -1.5, 1.5, 1.5));
        }
    }
    painter->restore();
}

// Callers test isValid before using the result, so the default case leaves their own background in
// place.
QColor fleetAlarmColor(const QModelIndex &index) {
    switch (index.data(TFleetTableModel::AlarmRole).toInt()) {
    case TFleetTableModel::AlarmRaised: return QColor(255, 200, 200);
    case TFleetTableModel::AlarmAcknowledged: return QColor(255, 240, 205);
    default: return {};
    }
}
