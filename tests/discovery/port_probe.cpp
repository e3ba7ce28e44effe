// Binds the UDP server on 127.0.0.1 and the port given, as whichever user runs
// it, and prints whether it is active and each warning it logged, one per line
// with line breaks written as "|".
#include <QCoreApplication>
#include <cstdio>

#include "base/log_model.h"
#include "base/rich_edit_ctrl.h"
#include "discovery/udp_svr.h"

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    TLogModel log;
    TUdpSvr svr;
    svr.SetAddressSource([] { return QStringList{QStringLiteral("127.0.0.1")}; });
    svr.CreatLogCtrl(&log);
    const bool active = svr.F5Bindings(quint16(QByteArray(argv[1]).toUInt()));
    std::printf("active=%d\n", active ? 1 : 0);
    for (int i = 0; i < log.lineCount(); ++i) {
        if (log.lineStyle(i).kind != ltWarn || log.continuesEntry(i)) continue;
        QString text = log.entryText(i);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
        std::printf("warn=%s\n", text.toUtf8().constData());
    }
    return 0;
}
