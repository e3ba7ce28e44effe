#pragma once
#include <QMap>
#include <QProcess>
#include <QString>

#include "cert_maker.h"
#include "cloud_data.h"

// A mosquitto broker run from a configuration written here: one TLS listener,
// no anonymous clients, a password file and an access list that lets each
// account read only its own devices and answers, and one service account (the
// cloud side) read and write everything.
class TBrokerLauncher {
public:
    struct TSettings {
        QString dir;          // configuration, password file and access list go here
        QString bindAddress;  // e.g. 127.0.0.1
        QStringList moreBindAddresses;  // further listeners on the same port, e.g. ::1
        quint16 port = 0;
        TCertFiles certs;
        QMap<QString, QString> accounts;  // account -> password
        QMap<QString, QStringList> devices;  // account -> ids of the devices it may read
        QString serviceUser;
        QString servicePassword;
        // Every account of `data` with its password and its devices.
        void addAccounts(const TCloudData &data);
    };

    TBrokerLauncher() = default;
    ~TBrokerLauncher();
    TBrokerLauncher(const TBrokerLauncher &) = delete;
    TBrokerLauncher &operator=(const TBrokerLauncher &) = delete;

    // Writes the files and starts the broker; true once it accepts connections.
    bool Start(const TSettings &settings, QString *error);
    // Starts it again from the files written before (after Kill).
    bool Restart(QString *error);
    // Ends it at once, as a crash would.
    void Kill();
    void Stop();
    bool IsRunning() const { return m_proc.state() != QProcess::NotRunning; }
    QString Output();
    QProcess &Process() { return m_proc; }

    static QString BrokerProgram();

private:
    bool WriteFiles(QString *error);
    bool Launch(QString *error);

    TSettings m_settings;
    QString m_config;
    QProcess m_proc;
    QByteArray m_output;
};
