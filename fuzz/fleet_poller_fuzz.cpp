// A controller of the fleet as a TCP peer on loopback that answers each
// request the poller sends with the next piece of the input: the poller's
// connection, its answer assembly and the decoding of names, versions, the
// probe, inputs, outputs and analog blocks all see what a wrong or broken
// controller may send. Pieces: a length byte, then that many bytes; a length
// of 0 leaves the request unanswered (the time-out path); 255 closes the
// connection. Nothing may crash, and what the poller shows stays within what
// a controller can be.
#include <QCoreApplication>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <memory>

#include "fleet/fleet_poller.h"
#include "fleet/fleet_target.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<> app;
    QTcpServer server;
    Harness() {
        FUZZ_CHECK(server.listen(QHostAddress::LocalHost));
    }
};

void checkStatus(const TFleetStatus &s) {
    FUZZ_CHECK(s.state == TFleetStatus::Connecting || s.state == TFleetStatus::Online || s.state == TFleetStatus::Offline);
    FUZZ_CHECK(s.kind == 0 || s.kind == 11 || s.kind == 13);
    FUZZ_CHECK(s.points == 0 || s.points == 4 || s.points == 8);
    FUZZ_CHECK(s.name.size() <= 32);
    FUZZ_CHECK(s.timeouts >= 0 && s.errors >= 0 && s.rounds >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    qsizetype at = 0;

    TFleetTarget target;
    target.ip = QStringLiteral("127.0.0.1");
    target.port = h.server.serverPort();
    target.address = 1;
    TFleetPoller poller(target);
    poller.setTimeoutMs(20);
    poller.setIntervalMs(1);

    QEventLoop loop;
    QTcpSocket *peer = nullptr;
    bool done = false;
    const auto finish = [&] {
        done = true;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
    };
    // Each request the poller writes gets the next piece.
    const auto answer = [&] {
        if (!peer || done) return;
        peer->readAll();
        if (at >= input.size()) return finish();
        const int n = quint8(input[at++]);
        if (n == 255) {
            peer->disconnectFromHost();
            return finish();
        }
        if (n == 0) return;  // left unanswered
        peer->write(input.mid(at, n));
        at += n;
    };
    QObject::connect(&h.server, &QTcpServer::newConnection, &loop, [&] {
        while (QTcpSocket *s = h.server.nextPendingConnection()) {
            if (peer || done) {
                s->deleteLater();
                continue;
            }
            peer = s;
            QObject::connect(s, &QTcpSocket::readyRead, &loop, answer);
        }
    });
    // An unanswered request or a dropped connection brings the next request
    // or connection attempt; the run ends with the input or after a while.
    QObject::connect(&poller, &TFleetPoller::changed, &loop, [&] {
        checkStatus(poller.status());
        // Off line it would only try again after a pause: nothing new to see.
        if (poller.status().state == TFleetStatus::Offline && !done) finish();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(1000);
    poller.start();
    loop.exec();
    poller.stop();
    checkStatus(poller.status());
    QObject::disconnect(&h.server, nullptr, &loop, nullptr);
    if (peer) peer->deleteLater();
    // Connections that came late are let go.
    while (QTcpSocket *s = h.server.nextPendingConnection()) s->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
