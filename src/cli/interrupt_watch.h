#pragma once

// Ctrl+C and SIGTERM as a flag the commands look at between steps: a line
// run ends after its current step, a watch after its current line. A second
// Ctrl+C ends the program at once.
void watchInterrupts();
bool interrupted();
// Ctrl+C asked for, whether or not it is deferred.
bool interruptPending();
// While deferred, interrupted() stays false: a line run finishes the
// controller in hand (a half-written controller is worse than a late stop).
void deferInterrupts(bool on);
