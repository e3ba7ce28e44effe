// Pushes at a fixed rate from the cloud simulator through its broker and the
// push library into the cloud window (offscreen), 10 s per rate:
//
//   cloud_push rate=N latency_p99_ms=N longest_stall_ms=N rss_mb=N
//
// latency: from the simulator sending a push to the window's row showing it
// (each push carries its sending time); stall: the longest time the window's
// event loop did not turn beyond a 5 ms timer's period; rss: the process's
// resident memory at the end of the run.
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "cloud/cloud_session.h"
#include "cloud/library/zeq_push_library.h"
#include "cloud_process.h"
#include "ui/frm_cloud.h"

namespace {

constexpr int kRunMs = 10000;

qint64 rssMb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return -1;
}

// The built-in data cut to one page of twelve devices, all on-line.
bool writeOnePage(const QString &path) {
    QProcess dump;
    dump.start(TCloudProcess::executable(), {QStringLiteral("--dump-data")});
    if (!dump.waitForFinished(30000)) return false;
    QJsonObject data = QJsonDocument::fromJson(dump.readAllStandardOutput()).object();
    QJsonArray devices;
    for (const QJsonValue &v : data.value(QStringLiteral("devices")).toArray()) {
        if (devices.size() == 12) break;
        QJsonObject d = v.toObject();
        d.insert(QStringLiteral("onlineStatus"), 1);
        d.insert(QStringLiteral("flaps"), false);
        devices.append(d);
    }
    data.insert(QStringLiteral("devices"), devices);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QJsonDocument(data).toJson()) > 0;
}

bool runOnce(int rate, const QString &dataFile, TZeqPushLibrary *push) {
    TCloudProcess cloud;
    if (!cloud.start({QStringLiteral("--push-rate"), QString::number(rate), QStringLiteral("--data"), dataFile})) {
        std::fprintf(stderr, "%s\n", qPrintable(cloud.errorString()));
        return false;
    }
    TCloudSession session(push);
    session.rest().setBase(QUrl(cloud.restBase()));
    session.setCaFile(cloud.caFile());
    session.setPushHost(cloud.pushHost());
    session.setPushPort(cloud.pushPort());
    TFrmCloud window(&session);
    window.showCloud();
    QEventLoop wait;
    QObject::connect(&session, &TCloudSession::operationDone, &wait, &QEventLoop::quit);
    QTimer::singleShot(60000, &wait, &QEventLoop::quit);
    session.cxButtonEnterClick(QStringLiteral("demo"), QStringLiteral("zeqio-demo"));
    if (session.busy()) wait.exec();
    if (session.busy() || session.devRows().isEmpty()) {
        std::fprintf(stderr, "sign-in did not end\n");
        return false;
    }

    std::vector<qint64> latencies;
    bool measuring = false;
    QObject::connect(&session.panel(), &TCloudPanel::rowChanged, &window, [&](TCloudRow *row) {
        const qint64 sent = row->value.toLongLong();
        if (measuring && sent > 1000000000000LL) latencies.push_back(QDateTime::currentMSecsSinceEpoch() - sent);
    });
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (measuring) longestStall = std::max(longestStall, sinceTick.elapsed() - 5);
        sinceTick.restart();
    });
    sinceTick.start();
    tick.start();
    // A second to settle, then the measured run.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    measuring = true;
    clock.restart();
    while (clock.elapsed() < kRunMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    measuring = false;
    tick.stop();

    std::sort(latencies.begin(), latencies.end());
    const qint64 p99 = latencies.empty() ? -1 : latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    std::printf("cloud_push rate=%d latency_p99_ms=%lld longest_stall_ms=%lld rss_mb=%lld\n", rate,
                static_cast<long long>(p99), static_cast<long long>(longestStall), static_cast<long long>(rssMb()));
    std::fflush(stdout);
    window.close();
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString dataFile = dir.filePath(QStringLiteral("one-page.json"));
    if (!writeOnePage(dataFile)) {
        std::fprintf(stderr, "cannot write the data file\n");
        return 1;
    }
    TZeqPushLibrary push;
    for (int rate : {100, 1000, 5000})
        if (!runOnce(rate, dataFile, &push)) return 1;
    return 0;
}
