// zeqio-cloud: the cloud's REST interface over HTTPS and the cloud side of the
// push service through a mosquitto broker it starts, for ZeqIO's tests and for
// trying the cloud window without an account elsewhere.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/stat.h>
#include <memory>

#include "broker_launcher.h"
#include "cert_maker.h"
#include "cloud_data.h"
#include "push_service.h"
#include "rest_api.h"
#include "rest_server.h"
#include "signal_watch.h"

namespace {

void note(const QString &line) {
    std::fprintf(stderr, "zeqio-cloud: %s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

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
    QByteArray bytes(24, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toHex());
}

}  // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zeqio-cloud"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZEQIO_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Cloud simulator: HTTPS REST on --rest-port and a TLS MQTT broker on --mqtt-port, "
        "with certificates made at start under a throwaway CA (ca.pem in --dir)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Accounts and devices (JSON); default built in."),
                                     QStringLiteral("file"));
    const QCommandLineOption dumpOpt(QStringLiteral("dump-data"), QStringLiteral("Print the built-in data and exit."));
    const QCommandLineOption dirOpt(QStringLiteral("dir"),
                                    QStringLiteral("Folder for certificates and broker files (default: a temporary one)."),
                                    QStringLiteral("dir"));
    const QCommandLineOption hostOpt(QStringLiteral("host"), QStringLiteral("Name the certificates carry (default localhost)."),
                                     QStringLiteral("name"), QStringLiteral("localhost"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 127.0.0.1)."),
                                     QStringLiteral("ip"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption restOpt(QStringLiteral("rest-port"), QStringLiteral("HTTPS port (default 8443)."),
                                     QStringLiteral("port"), QStringLiteral("8443"));
    const QCommandLineOption mqttOpt(QStringLiteral("mqtt-port"), QStringLiteral("MQTT over TLS port (default 1883)."),
                                     QStringLiteral("port"), QStringLiteral("1883"));
    const QCommandLineOption floodOpt(QStringLiteral("push-rate"),
                                      QStringLiteral("Pushes a second, each carrying its sending time in ms as a value "
                                                     "(for measuring a client); default one per device a second."),
                                      QStringLiteral("n"));
    parser.addOptions({dataOpt, dumpOpt, dirOpt, hostOpt, bindOpt, restOpt, mqttOpt, floodOpt});
    parser.process(app);

    if (parser.isSet(dumpOpt)) {
        std::fputs(TCloudData::DefaultJson().constData(), stdout);
        return 0;
    }

    QByteArray json = TCloudData::DefaultJson();
    if (parser.isSet(dataOpt)) {
        QFile f(parser.value(dataOpt));
        if (!f.open(QIODevice::ReadOnly)) return fail(QStringLiteral("cannot read ") + f.fileName());
        json = f.readAll();
    }
    TCloudData data;
    QString error;
    if (!data.Load(json, &error)) return fail(error);

    bool restOk = false, mqttOk = false;
    const uint restPort = parser.value(restOpt).toUInt(&restOk);
    const uint mqttPort = parser.value(mqttOpt).toUInt(&mqttOk);
    if (!restOk || !mqttOk || restPort == 0 || mqttPort == 0 || restPort > 65535 || mqttPort > 65535)
        return fail(QStringLiteral("ports must be 1..65535"));

    // What we write is ours alone (a folder made here too); a folder that
    // exists keeps its permissions, it may be shared.
    ::umask(077);
    std::unique_ptr<QTemporaryDir> tempDir;
    QString dir = parser.value(dirOpt);
    if (dir.isEmpty()) {
        tempDir = std::make_unique<QTemporaryDir>();
        if (!tempDir->isValid()) return fail(QStringLiteral("cannot make a temporary folder"));
        dir = tempDir->path();
    } else if (!QDir().mkpath(dir)) {
        return fail(QStringLiteral("cannot make ") + dir);
    }
    dir = QDir(dir).absolutePath();

    const QString host = parser.value(hostOpt);
    const QString bind = parser.value(bindOpt);
    TCertFiles certs;
    QStringList names{host};
    if (!names.contains(QStringLiteral("127.0.0.1"))) names << QStringLiteral("127.0.0.1");
    if (!MakeThrowawayCerts(dir, names, &certs, &error)) return fail(error);
    // The key and the broker's files go when we do; the certificates stay
    // readable for clients of other users.
    const QDir d(dir);
    TRemoveAtExit secrets{{certs.keyFile, d.filePath(QStringLiteral("broker.passwd")), d.filePath(QStringLiteral("broker.acl")),
                           d.filePath(QStringLiteral("broker.conf"))}};
    const QFileDevice::Permissions shared = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                            QFileDevice::ReadOther;
    QFile::setPermissions(certs.caFile, shared);
    QFile::setPermissions(certs.certFile, shared);

    TBrokerLauncher::TSettings broker;
    broker.dir = dir;
    broker.bindAddress = bind;
    broker.port = quint16(mqttPort);
    broker.certs = certs;
    broker.addAccounts(data);
    broker.serviceUser = QStringLiteral("zeqio-cloud-service");
    broker.servicePassword = randomSecret();
    if (broker.accounts.contains(broker.serviceUser)) return fail(QStringLiteral("account name reserved: ") + broker.serviceUser);

    TBrokerLauncher launcher;
    // The broker's lines go on to our standard error, so its pipe never fills.
    QObject::connect(&launcher.Process(), &QProcess::readyRead, &app, [&launcher] {
        const QByteArray out = launcher.Process().readAll();
        std::fwrite(out.constData(), 1, size_t(out.size()), stderr);
    });
    if (!launcher.Start(broker, &error)) return fail(error);

    TRestApi api(data);
    TRestServer rest(api);
    if (!rest.Start(bind, quint16(restPort), certs.certFile, certs.keyFile, &error)) return fail(error);

    TPushService push(data);
    if (parser.isSet(floodOpt)) {
        const int rate = parser.value(floodOpt).toInt();
        if (rate < 1 || rate > 100000) return fail(QStringLiteral("--push-rate must be 1..100000"));
        push.SetFloodRate(rate);
    }
    QObject::connect(&push, &TPushService::OnLogLine, &app, [](const QString &line) { note(line); });
    if (!push.Start(bind, quint16(mqttPort), certs.caFile, broker.serviceUser, broker.servicePassword, &error))
        return fail(error);

    SignalWatch signalWatch;
    QObject::connect(&signalWatch, &SignalWatch::terminate, &app, &QCoreApplication::quit);
    QObject::connect(&launcher.Process(), &QProcess::finished, &app, [&app] {
        note(QStringLiteral("the broker ended"));
        app.exit(1);
    });

    std::printf("READY rest=https://%s:%u mqtt=%s:%u ca=%s\n", host.toUtf8().constData(), restPort,
                host.toUtf8().constData(), mqttPort, certs.caFile.toUtf8().constData());
    std::fflush(stdout);
    const int rc = app.exec();
    push.Stop();
    QObject::disconnect(&launcher.Process(), nullptr, &app, nullptr);
    launcher.Stop();
    return rc;
}
