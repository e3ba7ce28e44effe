#pragma once
#include <functional>

// Runs the event loop until `done` holds or `timeoutMs` passed; polled every
// `pollMs`. Returns whether `done` holds at the end.
bool runUntil(const std::function<bool()> &done, int timeoutMs, int pollMs = 1);
