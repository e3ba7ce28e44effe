#pragma once
#include <QColor>

// Colours shared by the painted IO widgets.
namespace IndicatorColors {
inline QColor greyedCaption() { return QColor(160, 160, 164); }      // lamps and switches
inline QColor greyedMeterCaption() { return QColor(235, 237, 239); } // meters and thermometers
inline QColor scrollBar() { return QColor(200, 200, 200); }          // faces of greyed controls
inline QColor greyPointer() { return QColor(128, 128, 128); }
inline QColor lampLit() { return QColor(0, 220, 0); }
inline QColor lampOff() { return QColor(0, 80, 0); }
inline QColor switchOn() { return QColor(0, 150, 255); }
inline QColor switchOff() { return QColor(140, 140, 140); }
inline QColor mercury() { return QColor(220, 30, 30); }
// A point without a value: no colour of on or off.
inline QColor unknownFace() { return QColor(236, 236, 236); }
inline QColor unknownOutline() { return QColor(120, 120, 120); }
// A stale value keeps its colour, washed towards grey.
inline QColor stale(const QColor &c) {
    const QColor grey(170, 170, 170);
    return QColor((c.red() + 2 * grey.red()) / 3, (c.green() + 2 * grey.green()) / 3, (c.blue() + 2 * grey.blue()) / 3);
}
}  // namespace IndicatorColors
