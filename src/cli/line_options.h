#pragma once
#include <QString>
#include <QStringList>

#include "link/mbap_frame.h"
#include "link/serial_settings.h"
#include "registers/register_map.h"

class QCommandLineParser;

// How a command reaches its controller: the serial line with the window's
// settings and defaults (9600 8N1), or the network (host and TCP port), and
// which controller on it.
struct TLineOptions {
    QString port;
    quint32 baud = 9600;
    TParity parity = TParity::None;
    TByteSize byteSize = TByteSize::_8;
    TStopBits stopBits = TStopBits::_1;
    QString host;
    quint16 tcpPort = 28899;
    TTcpFraming framing = TTcpFraming::Rtu;
    int address = 1;
    int kind = 0;  // 0: not given
    TAnalogOptions analog;
    // How long the first answer is waited for before the controller counts as silent.
    int timeoutMs = 1000;
    bool verbose = false;

    bool network() const { return !host.isEmpty(); }
    // "/dev/ttyUSB0" or "192.168.1.7:28899", for messages and reports.
    QString where() const;
};

// The options every controller command takes, added to a parser.
// `withNetwork` false: a serial port only (no --host, --tcp-port).
void addLineOptions(QCommandLineParser &p, bool withAddress = true, bool withNetwork = true);
// Reads them back; false with `error` set for a value out of range or a
// missing port/host.
bool readLineOptions(const QCommandLineParser &p, TLineOptions &o, QString *error, bool withAddress = true,
                     bool withNetwork = true);

// "--kind" alone, checked: 11..14, 0 when absent; -1 (error set) when wrong.
int readKind(const QCommandLineParser &p, QString *error);

// The port as the serial port is to open it: a relative path to a file
// (./jig, pts link) made absolute, a bare name left to the system.
QString serialPortPath(const QString &given);

// A whole number from an option, within [min, max].
bool readNumber(const QCommandLineParser &p, const QString &name, long long min, long long max, long long *out,
                QString *error);
