#pragma once

// The process-wide add-CRC switch: the manual console sets it just before it
// builds a frame ("发送" off, "校验并发送" on), and the serial link's hex-text
// send reads it, so both build the same bytes. Off at start.
bool addCrcSwitch();
void setAddCrcSwitch(bool on);
