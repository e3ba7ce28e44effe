/*
 * Runs the program at ZEQIO_CLI as a child process, either to its end under a time limit with both
 * streams collected, or just started for the caller to drive.
 */
#include "cli/cli_process.h"

#include <QProcessEnvironment>

namespace {

void prepare(QProcess &proc, const QStringList &args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    proc.setProcessEnvironment(env);
    proc.setProgram(QStringLiteral(ZEQIO_CLI));
    proc.setArguments(args);
}

}  // namespace

CliResult runCli(const QStringList &args, int timeoutMs) { return runCliIn(QString(), args, timeoutMs); }

CliResult runCliIn(const QString &dir, const QStringList &args, int timeoutMs) {
    QProcess proc;
    prepare(proc, args);
    if (!dir.isEmpty()) proc.setWorkingDirectory(dir);
    proc.start();
    CliResult r;
    if (!proc.waitForFinished(timeoutMs)) {
        proc.kill();
        // Reaps the killed child, so that what it wrote before the kill can still be read below.
        proc.waitForFinished();
        r.err = "zeqio-cli did not end in time\n";
    } else {
        // A crash gives -1, like a timeout, so it cannot pass for exit code 0.
        r.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    }
    r.out += proc.readAllStandardOutput();
    r.err += proc.readAllStandardError();
    return r;
}

void startCli(QProcess &proc, const QStringList &args) {
    prepare(proc, args);
    proc.start();
}
