#pragma once

// Waits `ms` milliseconds while timers, sockets and window events keep being
// dispatched, so handlers (a connection's outcome, the send timer) may run
// inside the wait.
void pumpedWait(int ms);
