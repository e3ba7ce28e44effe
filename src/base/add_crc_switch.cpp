/*
 * Holds one process-wide flag behind a getter and a setter.
 */
#include "base/add_crc_switch.h"

namespace {
bool g_addCrc = false;
}

bool addCrcSwitch() { return g_addCrc; }

void setAddCrcSwitch(bool on) { g_addCrc = on; }
