#pragma once
#include <QByteArray>

// Runs the rest of a test process with its own /etc/hosts: the process starts
// itself again inside a private mount namespace (unshare, as root) where a
// file with `hostsLines` is mounted over /etc/hosts, so names resolve the way
// a stock machine's do whatever this machine's file says. Nothing outside
// the process sees it. Call first in main(): returns true in the copy inside
// the namespace; otherwise it never returns (the outer process exits with
// the inner one's status, or 1 when the namespace cannot be made).
// `ownNetwork` adds a network namespace of its own with only loopback up, so
// the test may hold well-known ports no other process is using.
bool enterHostsNamespace(int argc, char **argv, const QByteArray &hostsLines, bool ownNetwork = false);
