/*
 * Supplies microseconds since the epoch and converts them to and from ISO text with a UTC offset,
 * so a written time reads back as the same instant in another time zone.
 */
#include "monitor/bus_clock.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

qint64 busNowUs() {
    // The wall clock is read on the first call only; the steady timer adds the rest, so setting
    // the system clock later does not shift the times.
    static const qint64 startUs = QDateTime::currentMSecsSinceEpoch() * 1000;
    static QElapsedTimer steady = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return startUs + steady.nsecsElapsed() / 1000;
}

QString isoTimeUs(qint64 us) {
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(us / 1000);
    const QDateTime zoned = local.toOffsetFromUtc(local.offsetFromUtc());
    QString text = zoned.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // zzz ends at milliseconds: for 123456 us it gives 123, and 456 is appended here.
    text += QStringLiteral("%1").arg(us % 1000, 3, 10, QLatin1Char('0'));
    const int offset = zoned.offsetFromUtc() / 60;
    text += QStringLiteral("%1%2:%3").arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0')).arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return text;
}


qint64 parseIsoTimeUs(const QString &text) {
    static const QRegularExpression re(QStringLiteral(
        "^(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d)(?:\\.(\\d{1,6}))?(Z|[+-]\\d\\d:\\d\\d)$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return -1;
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!t.isValid()) return -1;
    const QString zone = m.captured(3);
    int offset = 0;
    if (zone != QLatin1String("Z")) {
        offset = (zone.mid(1, 2).toInt() * 60 + zone.mid(4, 2).toInt()) * 60;
        if (zone.startsWith(QLatin1Char('-'))) offset = -offset;
    }
    // Keeps the clock reading and changes its zone: 18:54 at +08:00 becomes 10:54 UTC.
    t.setOffsetFromUtc(offset);
    // Padded on the right, so .5 means 500000 us; no fraction gives 0.
    const QString fraction = m.captured(2).leftJustified(6, QLatin1Char('0'));
    return t.toMSecsSinceEpoch() * 1000 + fraction.toLongLong();
}
