#pragma once
#include "block_faults.h"
#include "bootloader.h"
#include "fault_injector.h"

#include <QHostAddress>
#include <QString>
#include <QList>
#include <QStringList>
#include <optional>

// Everything the command line sets.
struct SimOptions {
    int kind = 13;
    bool voltage = true;
    bool current = false;
    int address = 1;
    bool addressGiven = false;

    bool serial = true;
    QString link;
    int baud = 0;

    bool tcp = true;
    quint16 tcpPort = 28899;
    // A Modbus TCP (MBAP) server in front of the controllers too; -1: none.
    int mbapPort = -1;
    bool udp = true;
    quint16 udpPort = 48899;
    QHostAddress bindIp{QHostAddress::AnyIPv4};
    QString searchWord = QStringLiteral("NET-IO");
    QHostAddress reportIp;
    int identities = 1;
    QString mac;   // twelve upper-case hex digits; empty for the derived one
    QString name;  // empty for the derived one

    FaultOptions faults;
    BlockFaults blockFaults;
    bool distinct = false;  // every register a value of its own
    std::optional<quint32> seed;
    int dropAfter = 0;

    Bootloader::Options boot;
    bool xmodemNow = false;
    QString firmwareOut;
    int restartQuietMs = 1000;

    // Many controllers from one process, each on a TCP port of its own
    // (no serial line, no search): --fleet N, kinds taken in turn from --fleet-kinds.
    int fleet = 0;
    QList<int> fleetKinds;
    QString fleetFaults;  // --fleet-faults, read by the fleet

    QString statePath;
    QString scriptPath;
    bool verbose = false;
};

// Parses the arguments (the program name first). On a bad argument returns nothing and sets
// `error`; for --help sets `help` to the text to print.
std::optional<SimOptions> parseOptions(const QStringList &arguments, QString *error, QString *help);
