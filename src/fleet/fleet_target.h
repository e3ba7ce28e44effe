#pragma once
#include <QList>
#include <QString>
#include <optional>

#include "link/mbap_frame.h"

// A controller the fleet watches: where it listens and its Modbus address.
// Found ones come from the last network search; manual ones were added by
// address and are remembered.
struct TFleetTarget {
    QString ip;
    quint16 port = 28899;
    quint8 address = 1;
    QString name;  // from the search answer; empty for a manual one until read
    bool manual = false;
    // A controller found by the search speaks RTU over TCP; one added by
    // hand may sit behind a Modbus TCP gateway.
    TTcpFraming framing = TTcpFraming::Rtu;

    // The same controller: address, port and Modbus address.
    bool sameAs(const TFleetTarget &o) const { return ip == o.ip && port == o.port && address == o.address; }
    // "192.168.1.20:28899:1"
    QString key() const;
};

// A manual entry typed by the operator: a dotted IPv4 address, a port 1..65535
// and an address 1..253. Nothing when one of them is not.
std::optional<TFleetTarget> fleetTargetOf(const QString &ip, const QString &port, const QString &address,
                                          TTcpFraming framing = TTcpFraming::Rtu);
// The Modbus addresses typed for one place: one ("7"), a range ("1-4"), a
// list ("1,3,7") or both ("1-3,7"), each from 1 to 253, in the order typed,
// each once (behind a Modbus TCP gateway: its unit ids). Nothing when a part
// does not read.
std::optional<QList<quint8>> fleetAddressesOf(const QString &text);
// The list as kept in the settings ("ip:port:address;...", with ":mbap" after
// a controller behind a Modbus TCP gateway), and back; entries that do not
// parse are left out.
QString fleetTargetsText(const QList<TFleetTarget> &targets);
QList<TFleetTarget> fleetTargetsOfText(const QString &text);
