/*
 * Converts between operator text and numbers. The two strict parsers return nothing for text they
 * can't take as a whole, while leadingNumber returns a value for any text.
 */
#include "control/number_text.h"

#include <QLocale>
#include <cmath>
#include <limits>

std::optional<qint64> parseWholeNumber(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    qsizetype i = 0;
    bool negative = false;
    if (t[0] == u'+' || t[0] == u'-') {
        negative = t[0] == u'-';
        ++i;
    }
    if (i >= t.size()) return std::nullopt;
    // Accumulate as a negative number so that the most negative value fits.
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests for overflow before multiplying. With value -922337203685477580 a digit 8 still
        // fits and gives exactly the minimum; with a digit 9 the limit is -922337203685477579 and
        // the text is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10) return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The minimum has no positive counterpart in 64 bits, so it is accepted only with a minus
        // sign.
        if (value == std::numeric_limits<qint64>::min()) return std::nullopt;
        value = -value;
    }
    return value;
}

qint64 leadingNumber(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    qint64 value = 0;
    constexpr qint64 cap = std::numeric_limits<qint64>::max() / 10 - 10;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // From the cap on, further digits are skipped and the value stays as it is: 25 nines give
        // 18 nines, not the largest qint64.
        if (value < cap) value = value * 10 + (text[i].unicode() - u'0');
    }
    return negative ? -value : value;
}

std::optional<double> parseDecimalNumber(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    QLocale c = QLocale::c();
    // Without this option "1,234" would be read as 1234. It now fails here and is left to the
    // system locale, where a decimal comma makes it 1.234.
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    const double cValue = c.toDouble(t, &ok);
    if (ok && std::isfinite(cValue)) return cValue;
    QLocale system = QLocale::system();
    system.setNumberOptions(QLocale::RejectGroupSeparator);
    const double s = system.toDouble(t, &ok);
    if (ok && std::isfinite(s)) return s;
    return std::nullopt;
}

qint64 truncateDecimal(double value) {
    const double nearest = std::round(value);
    // 12.7 lies 0.3 from 13 and is cut to 12, and -12.7 becomes -12. The value must be finite and
    // fit qint64, as the conversion is undefined otherwise.
    if (std::fabs(value - nearest) < 1e-6) return qint64(nearest);
    return qint64(std::trunc(value));
}

QString shortestDecimalText(double value) {
    if (value == 0) return QStringLiteral("0");  // never "-0"
    // Very large or small numbers come out with an exponent, such as "1e+20".
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}
