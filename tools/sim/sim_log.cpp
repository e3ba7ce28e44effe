/*
 * Writes the simulator's diagnostics to stderr, gated by one process-wide flag that is off until
 * setVerbose() turns it on; traffic() and detail() check it before any formatting, while note()
 * ignores it.
 */
#include "sim_log.h"

#include <cstdio>

namespace {
bool g_verbose = false;
}

namespace simlog {

void setVerbose(bool on) { g_verbose = on; }
bool verbose() { return g_verbose; }

QString hex(const QByteArray &bytes) {
    // Two upper-case digits a byte, separated by spaces: bytes 1 and 10 give "01 0A".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

void traffic(const QString &channel, const char *direction, const QByteArray &bytes) {
    if (!g_verbose) return;
    std::fprintf(stderr, "%s %s %s\n", qPrintable(channel), direction, qPrintable(hex(bytes)));
    std::fflush(stderr);
}

void detail(const QString &text) {
    if (!g_verbose) return;
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

void note(const QString &text) {
    std::fprintf(stderr, "zeqio-sim: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace simlog
