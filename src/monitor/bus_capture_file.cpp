/*
 * Holds timed byte pieces within a memory limit and turns them into text and back. Loading goes
 * through the same append as listening, so a file over the limit also keeps just its newest
 * pieces.
 */
#include "monitor/bus_capture_file.h"

#include <QRegularExpression>
#include <QStringList>

#include "base/resource_strings.h"
#include "monitor/bus_clock.h"

namespace {
const QString kHead = QStringLiteral("# ZeqIO bus capture 1");
}

void TBusCapture::append(const QByteArray &piece, qint64 us) {
    pieces.push_back({us, piece});
    bytes += piece.size();
    m_cost += piece.size() + kPieceCost;
    // Each piece counts 64 beyond its bytes, so a one-byte piece costs 65 and a flood of tiny
    // pieces is bounded too. A piece over the limit by itself empties the deque, itself included.
    while (m_cost > kMaxBytes && !pieces.empty()) {
        bytes -= pieces.front().bytes.size();
        m_cost -= pieces.front().bytes.size() + kPieceCost;
        pieces.pop_front();
    }
}

void TBusCapture::clear() {
    // baud and bitsPerChar stay as they were.
    pieces.clear();
    bytes = 0;
    m_cost = 0;
}

QString TBusCapture::toText() const {
    QString out = kHead + QStringLiteral("\n# baud %1 bits %2\n").arg(baud).arg(bitsPerChar);
    for (const TPiece &p : pieces)
        out += isoTimeUs(p.us) + QLatin1Char(' ') + QString::fromLatin1(p.bytes.toHex(' ').toUpper()) + QLatin1Char('\n');
    return out;
}

bool TBusCapture::fromText(const QString &text, TBusCapture *out, QString *error, const QString &fileName) {
    // Filled apart from *out, so a bad line leaves the caller's capture untouched.
    TBusCapture c;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty()) continue;
        if (line.startsWith(QLatin1Char('#'))) {
            const QStringList w = line.mid(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (w.size() == 4 && w[0] == QLatin1String("baud") && w[2] == QLatin1String("bits")) {
                c.baud = w[1].toUInt();
                c.bitsPerChar = w[3].toInt();
            }
            // Other # lines are skipped unchecked; with no speed line the defaults 9600 and 10
            // stand.
            continue;
        }
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        const qint64 us = parseIsoTimeUs(blank < 0 ? line : line.left(blank));
        const QString hex = blank < 0 ? QString() : line.mid(blank + 1);
        static const QRegularExpression pairs(QStringLiteral("^[0-9A-Fa-f]{2}( [0-9A-Fa-f]{2})*$"));
        // fromHex skips characters that are not hex, so the pattern has to refuse them; it also
        // refuses a time without bytes.
        const bool hexGood = pairs.match(hex).hasMatch();
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        if (us < 0 || !hexGood) {
            if (error) *error = resStr(QStringLiteral("resMonRawBadLine")).arg(i + 1).arg(fileName);
            return false;
        }
        c.append(bytes, us);
    }
    *out = std::move(c);
    return true;
}
