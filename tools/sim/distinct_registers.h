#pragma once
#include <QtGlobal>

class Controller;

// Gives every parameter register, the versions and the name a value of its
// own, made from its address: a value shown in a wrong row cannot look right.
// The address, the command register and the TCP port keep theirs, so the
// controller stays reachable. Each byte is printable, so text rows show text.
void fillDistinct(Controller &controller);

// The value the register at `address` holds then.
quint16 distinctValue(quint16 address);
