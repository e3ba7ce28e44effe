// Saves the settings to Cfg.ini in $ZEQIO_CONFIG_DIR over and over, each time
// with new values, and reports every finished save on stdout until killed.
#include "app/ini_settings.h"
#include "base/process_state.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A long user name makes each write big enough to be caught halfway.
    iniOpt().setCloudUserName(QString(4096, u'u'));
    for (int i = 1;; ++i) {
        processState().setCurrentDevId(i);
        processState().setTcpServerPort(quint16(i));
        iniSys().setSystemLocale(i);
        if (!saveExitSettings()) return 1;
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}
