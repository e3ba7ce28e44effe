#pragma once

class QAbstractScrollArea;
class QComboBox;
class QWheelEvent;

// A drop-down inside a scrolling area (a logic-command row, a grid cell) does
// not take the mouse wheel: turning it over the closed list scrolls the area,
// so a value changes only when the operator opens the list or types into it.
void passWheelToArea(QComboBox *box);

// A turn of the wheel over a scrolling panel moves it by the wheel's delta:
// the vertical position becomes position minus delta.
void scrollByWheel(QAbstractScrollArea *area, const QWheelEvent *wheel);
