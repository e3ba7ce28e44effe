/*
 * Turns typed or stored text into fleet targets and back. Typed entries and those from the
 * settings go through the same check, so both keep the same ranges. A bad part makes a typed
 * address list fail as a whole, while a bad entry in the settings is skipped and the rest are
 * kept.
 */
#include "fleet/fleet_target.h"

#include "base/ipv4_text.h"

QString TFleetTarget::key() const { return QStringLiteral("%1:%2:%3").arg(ip, QString::number(port), QString::number(address)); }

std::optional<TFleetTarget> fleetTargetOf(const QString &ip, const QString &port, const QString &address,
                                          TTcpFraming framing) {
    bool portOk = false, addrOk = false;
    const uint p = port.trimmed().toUInt(&portOk);
    const uint a = address.trimmed().toUInt(&addrOk);
    const std::optional<quint32> host = parseIpv4(ip);
    // The ranges are checked before narrowing: port 65537 would otherwise turn into 1.
    if (!host || !portOk || p < 1 || p > 65535 || !addrOk || a < 1 || a > 253) return std::nullopt;
    TFleetTarget t;
    // Written anew from the parsed number, because targets are compared by the text of their
    // address.
    t.ip = ipv4Text(*host);
    t.port = quint16(p);
    t.address = quint8(a);
    t.manual = true;
    t.framing = framing;
    return t;
}

// "1-3,7" is split into "1-3" and "7" and gives 1, 2, 3, 7. An empty part, as in "1,,3", or a
// falling range such as "4-1" gives nothing.
std::optional<QList<quint8>> fleetAddressesOf(const QString &text) {
    const auto number = [](const QString &t) -> std::optional<quint8> {
        bool ok = false;
        const uint a = t.trimmed().toUInt(&ok);
        if (!ok || a < 1 || a > 253) return std::nullopt;
        return quint8(a);
    };
    QList<quint8> out;
    // A full-width comma is what a Chinese keyboard types.
    for (const QString &part : QString(text).replace(u'，', u',').split(u',')) {
        const QStringList ends = part.split(u'-');
        const std::optional<quint8> first = number(ends.first());
        const std::optional<quint8> last = ends.size() == 2 ? number(ends.last()) : first;
        if (ends.size() > 2 || !first || !last || *last < *first) return std::nullopt;
        for (int a = *first; a <= *last; ++a)
            if (!out.contains(quint8(a))) out << quint8(a);
    }
    return out;
}

QString fleetTargetsText(const QList<TFleetTarget> &targets) {
    QStringList parts;
    // RTU entries keep the form older files have.
    for (const TFleetTarget &t : targets)
        parts << (t.framing == TTcpFraming::Rtu ? t.key() : t.key() + u':' + tcpFramingName(t.framing));
    return parts.join(u';');
}

QList<TFleetTarget> fleetTargetsOfText(const QString &text) {
    QList<TFleetTarget> out;
    // A settings file is outside input: a bounded number of entries.
    constexpr int kMaxEntries = 1000;
    for (const QString &part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList f = part.split(u':');
        if (f.size() != 3 && f.size() != 4) continue;
        // Three fields mean RTU, matching what fleetTargetsText writes.
        const std::optional<TTcpFraming> framing =
            f.size() == 4 ? tcpFramingFromName(f[3]) : std::optional<TTcpFraming>(TTcpFraming::Rtu);
        if (!framing) continue;
        if (const auto t = fleetTargetOf(f[0], f[1], f[2], *framing)) {
            bool dup = false;
            for (const TFleetTarget &o : out) dup = dup || o.sameAs(*t);
            // The first of two equal entries stays, even if their framing differs.
            if (!dup) out << *t;
        }
        if (out.size() >= kMaxEntries) break;
    }
    return out;
}
