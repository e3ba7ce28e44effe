/*
 * Starts the program again under unshare with a written file mounted over /etc/hosts, waits for
 * that copy and exits with its status.
 */
#include "support/hosts_namespace.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

bool enterHostsNamespace(int argc, char **argv, const QByteArray &hostsLines, bool ownNetwork) {
    static const char kInside[] = "ZEQIO_TEST_HOSTS_NAMESPACE";
    // The variable, set before the fork, marks the inner copy; without it that copy would start
    // itself again without end.
    if (std::getenv(kInside)) return true;
    char hosts[] = "/tmp/zeqio-hosts-XXXXXX";
    const int fd = ::mkstemp(hosts);
    if (fd < 0 || ::write(fd, hostsLines.constData(), size_t(hostsLines.size())) != hostsLines.size()) {
        std::perror("hosts file");
        std::exit(1);
    }
    ::close(fd);
    ::setenv(kInside, "1", 1);
    std::vector<std::string> args{"unshare", "--mount"};
    if (ownNetwork) args.emplace_back("--net");
    // sh takes the first argument after the script as $0 and the rest as $@, so $0 is the
    // temporary file and $@ this program's own command line, which exec then runs.
    args.insert(args.end(), {"--fork", "sh", "-c",
                             std::string(ownNetwork ? "ip link set lo up && " : "") +
                                 "mount --bind \"$0\" /etc/hosts && exec \"$@\"",
                             hosts});
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char *> cargs;
    for (std::string &a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::execvp("unshare", cargs.data());
        std::perror("unshare");
        ::_exit(127);
    }
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0) {
    }
    ::unlink(hosts);
    if (child < 0 || !WIFEXITED(status)) std::exit(1);
    // 127: no namespace could be made; a test that cannot run fails.
    std::exit(WEXITSTATUS(status));
}
