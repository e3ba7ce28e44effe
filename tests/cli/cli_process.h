#pragma once
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of zeqio-cli: its exit code and both streams.
struct CliResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QString text() const { return QString::fromUtf8(out + err); }
};

// Runs zeqio-cli with `args` (English messages) until it ends or `timeoutMs` pass.
CliResult runCli(const QStringList &args, int timeoutMs = 30000);
// The same from the folder `dir` (a relative path in `args` is taken from there).
CliResult runCliIn(const QString &dir, const QStringList &args, int timeoutMs = 30000);

// Starts zeqio-cli for a long run (the line); the caller reads and ends it.
void startCli(QProcess &proc, const QStringList &args);
