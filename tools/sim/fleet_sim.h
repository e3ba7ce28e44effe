#pragma once
#include "command_console.h"
#include "controller_bus.h"
#include "fault_injector.h"
#include "sim_options.h"
#include "stdin_reader.h"

#include <QMap>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <memory>
#include <vector>

// Many controllers from one process: each its own bus and its own TCP server,
// as separate controllers on a network are.
//
// Each holds values of its own, so a value shown for the wrong controller or
// the wrong request cannot look right. Controller k (from 0) holds:
//   inputs  = (0xA5 ^ (29 k)) & 0xFF       coils = (0x3C ^ (53 k)) & 0xFF
//   software version register 180 = 0x0100 | (k / 10 % 10) << 4 | k % 10   (V1.x.y)
//   hardware version register 181 = 0x0300 | (k % 9 + 1) << 4              (V3.n)
//   temperature raw 12000 + 7 k, voltage raw 1000 + 13 k (mV), current raw 4000 + 11 k (uA);
//   the second channel of each block one more.
//
// Faults per controller (--fleet-faults, or "fleet K fault ..." on stdin):
//   twice:GAP   every answer again GAP ms after the first (a repeater that resends)
//   other:A     every answer carries address A (an address clash behind a gateway)
//   slow:MS     every answer MS ms late
//   silent      nothing answered, nothing done
//   dies:AT:FOR silent from AT ms after start for FOR ms, then answers again
// Stdin: "fleet K die" / "fleet K live" (silent until told), "fleet K fault none",
// and any controller command for controller K ("fleet K do 1 on").
class FleetSim : public QObject {
    Q_OBJECT
public:
    struct Fault {
        enum Kind { None, Twice, OtherAddress, Slow, Silent, Dies };
        Kind kind = None;
        int a = 0;
        int b = 0;
    };
    // "3=twice:20,5=other:7" (controllers counted from 1); false with `error`.
    static bool parseFaults(const QString &text, int count, QMap<int, Fault> *out, QString *error);
    static bool parseFault(const QString &text, Fault *out);

    FleetSim(const SimOptions &options, FaultInjector &faults);
    ~FleetSim() override;
    // False with `error` when a port cannot be had.
    bool listen(QString *error);
    // The TCP ports, in the controllers' order.
    QStringList ports() const;

private:
    struct Member;
    void command(const QString &line);
    void setFault(Member &m, const Fault &fault);
    void accept(Member &m);

    const SimOptions &m_options;
    std::vector<std::unique_ptr<Member>> m_members;
    StdinReader m_stdin;
};
