#include "cli/interrupt_watch.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_count = 0;
bool g_deferred = false;

void onSignal(int) {
    g_count = g_count + 1;
    // The second request is meant: leave now (the port's lock goes with the process).
    if (g_count > 1) ::_exit(130);
}

}  // namespace

void watchInterrupts() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Restarted calls: the event loop's poll is woken by its own timers anyway.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
}

bool interrupted() { return g_count > 0 && !g_deferred; }

bool interruptPending() { return g_count > 0; }

void deferInterrupts(bool on) { g_deferred = on; }
