/*
 * Moves termination signals from handler context to the Qt event loop. The handler writes a byte
 * to a socket pair, and a notifier on the other end emits terminate(). The pair is global because
 * a signal handler gets no object, so only one SignalWatch may exist at a time.
 */
#include "signal_watch.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};

void onSignal(int signo) {
    const char b = char(signo);
    // Only async-signal-safe work here: the event loop does the rest.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
}

}  // namespace

SignalWatch::SignalWatch(QObject *parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char b = 0;
        // Drained completely, so signals that arrive close together can end in a single
        // terminate().
        while (::read(g_pipe[0], &b, 1) > 0) {
        }
        Q_EMIT terminate();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}

SignalWatch::~SignalWatch() {
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    // The handlers are reset above before the sockets close, so no signal writes to a closed
    // descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : g_pipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}
