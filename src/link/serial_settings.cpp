/*
 * Converts serial settings to and from their list texts, and derives the read interval from the
 * baud rate. Each name list is in enum order, so a value is its name's index in both directions;
 * reordering one without the other would silently swap settings.
 */
#include "link/serial_settings.h"

namespace {

const QStringList &parityList() {
    static const QStringList names{QStringLiteral("None"), QStringLiteral("Odd"), QStringLiteral("Even"),
                                   QStringLiteral("Mark"), QStringLiteral("Space")};
    return names;
}
const QStringList &byteSizeList() {
    static const QStringList names{QStringLiteral("_5"), QStringLiteral("_6"), QStringLiteral("_7"),
                                   QStringLiteral("_8")};
    return names;
}
const QStringList &stopBitsList() {
    static const QStringList names{QStringLiteral("_1"), QStringLiteral("_1_5"), QStringLiteral("_2")};
    return names;
}

std::optional<int> position(const QStringList &names, const QString &name) {
    for (int i = 0; i < names.size(); ++i)
        if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
    return std::nullopt;
}

}  // namespace

// value() gives an empty name for an index outside the list, where operator[] would assert.
QString parityName(TParity p) { return parityList().value(int(p)); }
QString byteSizeName(TByteSize b) { return byteSizeList().value(int(b)); }
QString stopBitsName(TStopBits s) { return stopBitsList().value(int(s)); }
QStringList parityNames() { return parityList(); }
QStringList byteSizeNames() { return byteSizeList(); }
QStringList stopBitsNames() { return stopBitsList(); }

std::optional<TParity> parityFromName(const QString &name) {
    const auto i = position(parityList(), name);
    return i ? std::optional<TParity>(TParity(*i)) : std::nullopt;
}
std::optional<TByteSize> byteSizeFromName(const QString &name) {
    const auto i = position(byteSizeList(), name);
    return i ? std::optional<TByteSize>(TByteSize(*i)) : std::nullopt;
}
std::optional<TStopBits> stopBitsFromName(const QString &name) {
    const auto i = position(stopBitsList(), name);
    return i ? std::optional<TStopBits>(TStopBits(*i)) : std::nullopt;
}

std::optional<int> readIntervalMs(quint32 baud) {
    if (baud < 300) return std::nullopt;
    // Both divisions are whole: 9600 baud gives 9600 / 300 = 32 and 2000 / 32 = 62 ms, 57600 baud
    // gives 10 ms.
    if (baud < 57601) return int(2000 / (baud / 300));
    return 20;
}

quint32 baudFromText(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return kFallbackBaud;
    // Signs, inner blanks and units are refused here: "19200 bps" gives the fallback 9600, not
    // 19200.
    for (QChar c : t)
        if (c < u'0' || c > u'9') return kFallbackBaud;
    bool ok = false;
    const quint32 baud = t.toUInt(&ok, 10);
    // Digits too large for 32 bits, such as 4294967296, also give the fallback; "0" is returned as
    // 0, for which readIntervalMs has no interval.
    return ok ? baud : kFallbackBaud;
}
