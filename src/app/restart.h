#pragma once
#include <QString>

// The restart after a new product selection. The old instance starts the new
// one only after it has written its settings, as the last thing it does; the
// new one then waits for the old one to be gone before it counts the running
// instances, or it would take itself for a second instance and never write the
// shared files.

// Starts our own executable again (by its path, no shell), telling it which
// process it follows. False when it could not be started.
bool launchRestart();
// Run at start, before anything is read: waits up to `timeoutMs` until the
// process named by the restart hint has ended, and drops the hint so it does
// not reach processes we start.
void waitForPreviousInstance(int timeoutMs = 10000);
// The environment variable that carries the hint.
QString restartHintVariable();
