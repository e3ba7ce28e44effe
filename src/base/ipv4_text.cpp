/*
 * Reads dotted IPv4 texts in two steps: dottedFields splits the text into views, and decimalField
 * turns each of the first four into a number. readIpv4Text is lenient and reports separately
 * whether the text was exact; parseIpv4 accepts exact ones only. The views point into the caller's
 * text and are used only during the call.
 */
#include "base/ipv4_text.h"

#include <QStringList>
#include <limits>

namespace {

bool isBlank(QChar c) { return c.unicode() <= u' '; }

QList<QStringView> dottedFields(QStringView text) {
    QList<QStringView> fields;
    qsizetype p = 0;
    const qsizetype n = text.size();
    while (p < n && isBlank(text[p])) ++p;
    while (p < n) {
        const qsizetype start = p;
        while (p < n && !isBlank(text[p]) && text[p] != u'.') ++p;
        fields << text.mid(start, p - start);
        while (p < n && isBlank(text[p])) ++p;
        if (p < n && text[p] == u'.') {
            // The loop ends with the text, so the empty field after a last '.' is added here:
            // "1.2.3." has four fields and fails as NotANumber, not as TooFewFields.
            if (p + 1 == n) fields << QStringView();
            ++p;
            while (p < n && isBlank(text[p])) ++p;
        }
    }
    return fields;
}

// Optional sign, then decimal digits only; leading zeros never make it octal.
std::optional<qint64> decimalField(QStringView field, bool *plainDigits) {
    *plainDigits = false;
    qsizetype i = 0;
    bool negative = false;
    if (!field.isEmpty() && (field[0] == u'+' || field[0] == u'-')) {
        negative = field[0] == u'-';
        ++i;
    }
    // An empty field or a lone sign is no number.
    if (i >= field.size()) return std::nullopt;
    qint64 value = 0;
    for (; i < field.size(); ++i) {
        const QChar c = field[i];
        if (c < u'0' || c > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tested before multiplying, because signed overflow is undefined.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    *plainDigits = field[0] != u'+' && field[0] != u'-';
    return negative ? -value : value;
}

}  // namespace

quint32 TIpv4Text::address() const {
    quint32 a = 0;
    for (qint64 f : fields) a = (a << 8) | quint32(f & 0xFF);
    return a;
}

TIpv4Text readIpv4Text(QStringView text) {
    TIpv4Text r;
    const QList<QStringView> parts = dottedFields(text);
    if (parts.size() < 4) return r;
    bool exact = parts.size() == 4;
    for (int i = 0; i < 4; ++i) {
        bool plain = false;
        const auto value = decimalField(parts[i], &plain);
        if (!value) {
            r.status = TIpv4Text::NotANumber;
            return r;
        }
        r.fields[size_t(i)] = *value;
        exact = exact && plain && *value <= 255;
    }
    r.status = TIpv4Text::Ok;
    // Blanks may only stand around the whole text, not between its fields.
    const QStringView trimmed = text.trimmed();
    for (QChar c : trimmed)
        if (isBlank(c)) exact = false;
    r.exact = exact;
    return r;
}

std::optional<quint32> parseIpv4(QStringView text) {
    const TIpv4Text r = readIpv4Text(text);
    if (r.status != TIpv4Text::Ok || !r.exact) return std::nullopt;
    return r.address();
}

QString ipv4Text(quint32 address) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}
