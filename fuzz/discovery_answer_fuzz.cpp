// Search answers and any other datagram, fed to the UDP server's read event and
// from there to the transceiver: nothing may crash or read out of bounds, a
// device is made only from a valid four-field answer, and a second datagram
// from the same source never adds one.
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/log_model.h"
#include "discovery/datagram_text.h"
#include "discovery/device.h"
#include "discovery/search_fields.h"
#include "discovery/udp_binding.h"
#include "discovery/udp_svr.h"
#include "discovery/udp_trx.h"

#include "fuzz_app.h"
#include "fuzz_check.h"

namespace {

struct Harness {
    TFuzzApp<> app;
    TLogModel log;
    TUdpTrx trx;
    quint16 nextPeerPort = 1;
    int runs = 0;

    Harness() {
        trx.CreatLogCtrl(&log);
    }
};

// A whole number read on its own terms, for checking what the parser accepted.
bool referenceNumber(const QString &s, qint64 lo, qint64 hi) {
    static const QRegularExpression re(QStringLiteral("^([+-]?)(?:([0-9]+)|(?:\\$|0?[xX])([0-9A-Fa-f]+))$"));
    const auto m = re.match(s);
    if (!m.hasMatch()) return false;
    if (lo == 0 && hi == 0) return true;  // form only
    QString digits = m.captured(2).isEmpty() ? m.captured(3) : m.captured(2);
    while (digits.size() > 1 && digits.startsWith(u'0')) digits.remove(0, 1);
    if (digits.size() > 3) return false;
    qint64 v = digits.toLongLong(nullptr, m.captured(2).isEmpty() ? 16 : 10);
    if (m.captured(1) == QLatin1String("-")) v = -v;
    return v >= lo && v <= hi;
}

// Looser than the parser (it lets "1..2.3.4" through): blanks and control
// characters end a part as dots do.
bool referenceIp(const QString &ip) {
    static const QRegularExpression sep(QStringLiteral("[\\x{1}-\\x{20}.]+"));
    const QStringList parts = ip.split(sep, Qt::SkipEmptyParts);
    if (parts.size() != 4) return false;
    for (const QString &p : parts)
        if (!referenceNumber(p, 0, 255)) return false;
    return true;
}

void checkDevice(const TDevice &d, const QString &text) {
    static const QRegularExpression mac(QStringLiteral("^[0-9A-Fa-f]{12}$"));
    FUZZ_CHECK(mac.match(d.DsMac()).hasMatch());
    FUZZ_CHECK(referenceNumber(d.DsVer(), 0, 0));
    FUZZ_CHECK(referenceIp(d.DsIp()));
    // The fields come from the answer, in order.
    const qsizetype ip = text.indexOf(d.DsIp());
    FUZZ_CHECK(ip >= 0);
    const qsizetype macAt = text.indexOf(d.DsMac(), ip + d.DsIp().size());
    FUZZ_CHECK(macAt >= 0);
    FUZZ_CHECK(text.indexOf(d.DsVer(), macAt + 12) >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness h;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = datagramToText(bytes);

    // The pieces on their own, with the other delimiter and without quoting too.
    const QStringList fields = SplitDelimitedFields(text, QChar(u','), true);
    for (const QString &f : fields) FUZZ_CHECK(!f.contains(QChar(u'\0')));
    SplitDelimitedFields(text, QChar(u'.'), false);
    qint64 v = 0;
    if (IsWholeNumber(text, &v)) FUZZ_CHECK(referenceNumber(text, 0, 0));
    IsDottedIPv4(text);
    IsPlainMac(text);

    TUdpBinding b;
    b.IP = QStringLiteral("10.0.0.1");
    b.Port = 48899;
    b.PeerIP = QStringLiteral("10.0.0.2");
    b.PeerPort = h.nextPeerPort++;

    TDevices &devs = h.trx.Devices();
    const int before = devs.Count();
    h.trx.UdpSvr()->DoUDPRead(bytes, b);
    const int after = devs.Count();
    FUZZ_CHECK(after == before || after == before + 1);
    if (after == before + 1) {
        FUZZ_CHECK(fields.size() == 4);
        checkDevice(*devs.Items(after - 1), text);
        FUZZ_CHECK(devs.GetDevByPeer(b) == devs.Items(after - 1));
    }
    // The same source again adds nothing, whatever it says.
    h.trx.UdpSvr()->DoUDPRead(bytes, b);
    FUZZ_CHECK(devs.Count() == after);

    if (++h.runs % 4096 == 0) {
        devs.Clear();
        h.log.clear();
    }
    return 0;
}
