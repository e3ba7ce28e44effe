// zeqio-cli: the controller work of ZeqIO from a terminal.
#include <QCoreApplication>

#include "cli/cli_command.h"

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeqio-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEQIO_VERSION));
    return runCli(QCoreApplication::arguments());
}
