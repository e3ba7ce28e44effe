// zeqio-cloud: the cloud's REST interface over HTTPS and the cloud side of the
// push service through a mosquitto broker it starts, for ZeqIO's tests and for
// trying the cloud window without an account elsewhere.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <memory>

#include "broker_launcher.h"
#include "listen_ports.h"
#include "rest_self_check.h"
#include "user_folder.h"
#include "cert_maker.h"
#include "cloud_data.h"
#include "push_service.h"
#include "rest_api.h"
#include "rest_server.h"
#include "signal_watch.h"

namespace {

// Messages go to standard error, which leaves standard output to the READY line and the data dump
// for scripts to read.
void note(const QString &line) {
    std::fprintf(stderr, "zeqio-cloud: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

// Gives back the exit code so that main can return it, which runs the destructors; calling exit
// here would skip the clean-up.
int fail(const QString &text) {
    note(text);
    return 1;
}

// Removes its files when it goes, on every way out of main.
struct TRemoveAtExit {
    QStringList files;
    ~TRemoveAtExit() {
        for (const QString &f : files) QFile::remove(f);
    }
};

QString randomSecret() {
    // The size must stay a multiple of 4, because the generator fills whole 32-bit words: 24 bytes
    // are 6 words and give 48 hex digits. Hex also keeps colons and newlines out of the password
    // file.
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

// Every address `host` resolves to, as clients find them: a stock Debian
// maps localhost to ::1 as well as 127.0.0.1, and a client may try either
// first. Addresses this machine cannot listen on (no IPv6) are left out.
QList<QHostAddress> addressesOf(const QString &host) {
    QList<QHostAddress> out;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver would list each address once for every type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.toUtf8().constData(), nullptr, &hints, &found) != 0) return out;
    for (addrinfo *a = found; a; a = a->ai_next) {
        const QHostAddress address(a->ai_addr);
        QTcpServer probe;
        // Port 0 tests the address alone, whatever ports are in use. Repeats are dropped because a
        // second listener on the same address and port would fail. The resolver's order is kept,
        // and the first address becomes the one the push service connects to.
        if (!out.contains(address) && probe.listen(address, 0)) out.append(address);
    }
    ::freeaddrinfo(found);
    return out;
}

// The port asked for with `option` must be free; without one, `preferred`
// when free, else any free port.
bool choosePort(const QCommandLineParser &parser, const QCommandLineOption &option, quint16 preferred,
                const QList<QHostAddress> &addresses, const QList<quint16> &taken, quint16 *port, QString *error) {
    const QString what = option.names().first();
    if (parser.isSet(option)) {
        bool ok = false;
        const uint asked = parser.value(option).toUInt(&ok);
        // Text that is no number, 0 and 70000 are all refused here, so the casts to 16 bits below
        // cannot cut anything off.
        if (!ok || asked == 0 || asked > 65535) {
            *error = QStringLiteral("--%1 must be 1..65535").arg(what);
            return false;
        }
        // A port in the taken list is promised to another listener that is not open yet, so IsFree
        // alone would miss it: with REST on 8443, --mqtt-port 8443 is refused here. No process
        // holds the port in that case and the message leaves out the "by" part.
        if (taken.contains(quint16(asked)) || !ListenPorts::IsFree(addresses, quint16(asked))) {
            const QString holder = ListenPorts::Holder(quint16(asked));
            *error = QStringLiteral("port %1 (--%2) is taken%3").arg(asked).arg(what,
                         holder.isEmpty() ? QString() : QStringLiteral(" by ") + holder);
            return false;
        }
        *port = quint16(asked);
        return true;
    }
    if (!taken.contains(preferred) && ListenPorts::IsFree(addresses, preferred)) {
        *port = preferred;
        return true;
    }
    *port = ListenPorts::AnyFree(addresses, taken);
    if (*port == 0) {
        *error = QStringLiteral("no free port for --%1").arg(what);
        return false;
    }
    // The fallback is reported, since a client set to the usual port would otherwise reach whoever
    // holds it.
    const QString holder = ListenPorts::Holder(preferred);
    note(QStringLiteral("port %1 is taken%2: %3 on port %4 instead")
             .arg(QString::number(preferred), holder.isEmpty() ? QString() : QStringLiteral(" by ") + holder, what,
                  QString::number(*port)));
    return true;
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeqio-cloud"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEQIO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cloud simulator: HTTPS REST on --rest-port and a TLS MQTT broker on --mqtt-port, "
        "with certificates made at start under a throwaway CA (ca.pem in --dir). Without --dir its "
        "files go to the user's runtime folder, where ZeqIO finds them with no setting."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Accounts and devices (JSON); default built in."),
                                     QStringLiteral("file"));
    const QCommandLineOption dumpOpt(QStringLiteral("dump-data"), QStringLiteral("Print the built-in data and exit."));
    const QCommandLineOption dirOpt(QStringLiteral("dir"),
                                    QStringLiteral("Folder for certificates and broker files (default: zeqio-cloud in the user's "
                                                   "runtime folder, which ZeqIO reads)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Name the certificates carry (default localhost)."),
                                     QStringLiteral("name"), QStringLiteral("localhost"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"),
                                     QStringLiteral("Address to listen on (default: every address --host resolves to)."),
                                     QStringLiteral("ip"));
    const QCommandLineOption restOpt(QStringLiteral("rest-port"),
                                     QStringLiteral("HTTPS port; must be free (default 8443, or a free one when taken)."),
                                     QStringLiteral("port"));
    const QCommandLineOption mqttOpt(QStringLiteral("mqtt-port"),
                                     QStringLiteral("MQTT over TLS port; must be free (default 1883, or a free one when "
                                                    "taken)."),
                                     QStringLiteral("port"));
    const QCommandLineOption floodOpt(QStringLiteral("push-rate"),
                                      QStringLiteral("Pushes a second, each carrying its sending time in ms as a value "
                                                     "(for measuring a client); default one per device a second."),
                                      QStringLiteral("n"));
    parser.addOptions({dataOpt, dumpOpt, dirOpt, hostOpt, bindOpt, restOpt, mqttOpt, floodOpt});
    // Handles --help, --version and unknown options itself and ends the program for them, so the
    // code below sees only valid options.
    parser.process(app);

    // Comes before any port is tried or folder made, so a dump works while another simulator is
    // running.
    if (parser.isSet(dumpOpt)) {
        std::fputs(TCloudData::DefaultJson().constData(), stdout);
        return 0;
    }

    QByteArray json = TCloudData::DefaultJson();
    if (parser.isSet(dataOpt)) {
        QFile f(parser.value(dataOpt));
        if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + f.fileName());
        // A data file replaces the built-in set completely; the two are not merged.
        json = f.readAll();
    }
    TCloudData data;
    QString error;
    if (!data.Load(json, &error)) return fail(error);

    const QString host = parser.value(hostOpt);
    QList<QHostAddress> addresses;
    if (parser.isSet(bindOpt)) {
        const QHostAddress bindAddress(parser.value(bindOpt));
        // Only a literal address passes; a host name such as localhost gives a null address and
        // belongs in --host.
        if (bindAddress.isNull()) return fail(QStringLiteral("--bind needs an IP address"));
        addresses.append(bindAddress);
    } else {
        addresses = addressesOf(host);
        if (addresses.isEmpty()) return fail(QStringLiteral("%1 resolves to no address to listen on").arg(host));
    }
    quint16 restPort = 0, mqttPort = 0;
    // REST chooses first and its port is then passed as taken. Both ports are only tested here and
    // opened much later, which is why the start-up checks below make sure who really answers.
    if (!choosePort(parser, restOpt, 8443, addresses, {}, &restPort, &error)) return fail(error);
    if (!choosePort(parser, mqttOpt, 1883, addresses, {restPort}, &mqttPort, &error)) return fail(error);

    // What we write is ours alone (a folder made here too); a folder that
    // exists keeps its permissions, it may be shared.
    ::umask(077);
    // Declared early so that it is destroyed late: the folder goes only after the broker, the
    // servers and the file remover declared below are done with it.
    std::unique_ptr<QTemporaryDir> tempDir;
    TUserFolder userFolder;
    bool publish = false;
    QString dir = parser.value(dirOpt);
    if (dir.isEmpty()) {
        QString why;
        // There are three cases: a folder given with --dir is used as it is, a claimed user folder
        // is published later, and when the claim fails a temporary folder serves and publish stays
        // false, so the other instance's entry is left alone.
        publish = userFolder.Claim(&why);
        if (publish) {
            dir = userFolder.Path();
        } else {
            note(why + QStringLiteral(": this one's files go to a temporary folder, and ZeqIO finds the other one"));
            tempDir = std::make_unique<QTemporaryDir>();
            if (!tempDir->isValid()) return fail(QStringLiteral("cannot make a temporary folder"));
            dir = tempDir->path();
        }
    } else if (!QDir().mkpath(dir)) {
        return fail(QStringLiteral("cannot make ") + dir);
    }
    // The path goes into the broker's configuration and the READY line, where a relative one would
    // depend on the reader's working folder.
    dir = QDir(dir).absolutePath();

    TCertFiles certs;
    QStringList names{host};
    if (!names.contains(QStringLiteral("127.0.0.1"))) names << QStringLiteral("127.0.0.1");
    for (const QHostAddress &a : std::as_const(addresses))
        if (!names.contains(a.toString())) names << a.toString();
    if (!MakeThrowawayCerts(dir, names, &certs, &error)) return fail(error);
    // The key and the broker's files go when we do; the certificates stay
    // readable for clients of other users.
    const QDir d(dir);
    // Declared before the launcher and so destroyed after it: the broker has stopped by the time
    // its files vanish. The names must match those in TBrokerLauncher::WriteFiles, or the files
    // would stay behind.
    TRemoveAtExit secrets{{certs.keyFile, d.filePath(QStringLiteral("broker.passwd")), d.filePath(QStringLiteral("broker.acl")),
                           d.filePath(QStringLiteral("broker.conf"))}};
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther;
    // The umask above left both certificates readable by the owner only. They hold no secret, so
    // they are opened up while the key is not.
    QFile::setPermissions(certs.caFile, shared);
    QFile::setPermissions(certs.certFile, shared);

    TBrokerLauncher::TSettings broker;
    broker.dir = dir;
    // The list cannot be empty here, as both branches that fill it return when they find no
    // address.
    broker.bindAddress = addresses.first().toString();
    for (qsizetype i = 1; i < addresses.size(); ++i) broker.moreBindAddresses << addresses[i].toString();
    broker.port = quint16(mqttPort);
    broker.certs = certs;
    broker.addAccounts(data);
    broker.serviceUser = QStringLiteral("zeqio-cloud-service");
    // Made anew at each start and handed only to the broker's settings and the push service, so no
    // other client can sign in as the service.
    broker.servicePassword = randomSecret();
    // The launcher merges the service account into the same map by name, which would overwrite
    // this account's password.
    if (broker.accounts.contains(broker.serviceUser)) return fail(QStringLiteral("account name reserved: ") + broker.serviceUser);

    TBrokerLauncher launcher;
    // The broker's lines go on to our standard error, so its pipe never fills.
    QObject::connect(&launcher.Process(), &QProcess::readyRead, &app, [&launcher] {
        // Connected before Start, because the launcher's waits already emit this signal during
        // start-up. The length is passed to fwrite so that the text is never taken as a format.
        const QByteArray out = launcher.Process().readAll();
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    });
    if (!launcher.Start(broker, &error)) return fail(error);

    TRestApi api(data);
    TRestServer rest(api);
    // One server object listens on every address, all on the same port.
    for (const QHostAddress &a : std::as_const(addresses))
        if (!rest.Start(a.toString(), restPort, certs.certFile, certs.keyFile, &error)) return fail(error);

    TPushService push(data);
    if (parser.isSet(floodOpt)) {
        // Text that is no number reads as 0 and is caught by the range test.
        const int rate = parser.value(floodOpt).toInt();
        if (rate < 1 || rate > 100000) return fail(QStringLiteral("--push-rate must be 1..100000"));
        push.SetFloodRate(rate);
    }
    QObject::connect(&push, &TPushService::OnLogLine, &app, [](const QString &line) { note(line); });
    // Connects to the first listening address, which is among the certificate's names, so checking
    // it against our own authority can succeed. The log handler is connected above so that no
    // early line is lost.
    if (!push.Start(broker.bindAddress, mqttPort, certs.caFile, broker.serviceUser, broker.servicePassword, &error))
        return fail(error);

    // A signal to end only leaves the event loop, with exit code 0, so the orderly shutdown below
    // and the destructors still run.
    SignalWatch signalWatch;
    QObject::connect(&signalWatch, &SignalWatch::terminate, &app, &QCoreApplication::quit);
    // Connected only after a successful Start, since a failed one reports its own error. From here
    // on, a broker that ends by itself ends the simulator with code 1.
    QObject::connect(&launcher.Process(), &QProcess::finished, &app, [&app] {
        note(QStringLiteral("the broker ended"));
        app.exit(1);
    });

    // READY only once our own REST server and our own broker answer: a port
    // another server took after ours was chosen must not pass for ours.
    const QString restBase = QStringLiteral("https://%1:%2").arg(host).arg(restPort);
    bool brokerAnswered = false, restAnswered = false;
    // Both checks call this when they pass, in either order, and the one that comes last gets past
    // the test. A failed Publish is only noted: the servers work, and clients can still be set up
    // by hand from the READY line.
    auto sayReady = [&] {
        if (!brokerAnswered || !restAnswered) return;
        QString publishError;
        if (publish && !userFolder.Publish(restBase, host, mqttPort, certs.caFile, &publishError)) note(publishError);
        std::printf("READY rest=%s mqtt=%s:%u ca=%s\n", restBase.toUtf8().constData(), host.toUtf8().constData(),
                    unsigned(mqttPort), certs.caFile.toUtf8().constData());
        // Standard output is buffered when it is a pipe, so without the flush a waiting script
        // would not see the line.
        std::fflush(stdout);
    };
    QObject::connect(&push, &TPushService::OnConnected, &app, [&] {
        // The signal can come again after a reconnection, and READY must not be printed twice.
        if (brokerAnswered) return;
        brokerAnswered = true;
        sayReady();
    });
    TRestSelfCheck selfCheck;
    QObject::connect(&selfCheck, &TRestSelfCheck::Done, &app, [&](bool ok, const QString &why) {
        if (!ok) {
            note(why);
            // Leaves the event loop instead of the process, so the broker is stopped and the key
            // removed on this way out too.
            app.exit(1);
            return;
        }
        restAnswered = true;
        sayReady();
    });
    selfCheck.Start(addresses, restPort, host, certs.caFile);
    // Covers the broker half only, as the REST check reports its own result through Done. Once the
    // sign-in has succeeded the timer does nothing.
    QTimer::singleShot(TRestSelfCheck::TimeoutMs, &app, [&] {
        if (brokerAnswered) return;
        note(QStringLiteral("our broker did not take the service account's sign-in on port %1").arg(mqttPort));
        app.exit(1);
    });
    const int rc = app.exec();
    // The push service is stopped while the broker still runs, so it does not see its connection
    // break.
    push.Stop();
    // Without this, the wait inside Stop would emit finished and log a planned end as "the broker
    // ended".
    QObject::disconnect(&launcher.Process(), nullptr, &app, nullptr);
    launcher.Stop();
    return rc;
}
