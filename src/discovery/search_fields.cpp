/*
 * Cuts search answers into fields and checks the text of single fields. The splitter walks the
 * text once and copies each field out; the checks accept or refuse without changing the text they
 * are given. IsDottedIPv4 is built from the other two steps, splitting at dots and then testing
 * each part as a number. No state is kept between calls.
 */
#include "discovery/search_fields.h"

namespace {

bool isBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

QStringList SplitDelimitedFields(QStringView text, QChar delimiter, bool quotes) {
    const QChar quote(u'"');
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    const qsizetype n = nul < 0 ? text.size() : nul;
    QStringList fields;
    qsizetype p = 0;
    while (p < n && isBlank(text[p])) ++p;
    // Each pass starts on a non-blank character and takes one field, then at most one delimiter. A
    // delimiter met at the start gives an empty field, so "1,,2" yields "1", "" and "2".
    while (p < n) {
        QString field;
        if (quotes && text[p] == quote) {
            ++p;
            while (p < n) {
                if (text[p] == quote) {
                    if (p + 1 < n && text[p + 1] == quote) {
                        field += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += text[p++];
            }
        } else {
            const qsizetype start = p;
            while (p < n && text[p].unicode() > 32 && text[p] != delimiter) ++p;
            field = text.mid(start, p - start).toString();
        }
        fields << field;
        while (p < n && isBlank(text[p])) ++p;
        if (p < n && text[p] == delimiter) {
            // Needed because the loop ends right after this delimiter: "1,2," gives three fields,
            // the last one empty. With a blank after the comma nothing is added.
            if (p + 1 == n) fields << QString();
            ++p;
            while (p < n && isBlank(text[p])) ++p;
        }
    }
    return fields;
}

bool IsWholeNumber(QStringView text, qint64 *value) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // A bare sign or prefix such as "-", "$" or "0x" is no number, and neither is an empty text.
    if (i >= n) return false;

    quint64 magnitude = 0;
    for (; i < n; ++i) {
        int digit;
        if (hex) {
            digit = hexDigit(text[i]);
            // Refuses a digit once the top four bits are in use, since the shift would push them
            // out; leading zeros cost nothing.
            if (digit < 0 || magnitude > (~quint64(0) >> 4)) return false;
            magnitude = (magnitude << 4) | quint64(digit);
        } else {
            const char16_t u = text[i].unicode();
            if (u < '0' || u > '9') return false;
            digit = u - '0';
            // Tests before multiplying, so the product cannot wrap: after 1844674407370955161 a 5
            // still fits in 64 bits, a 6 does not.
            if (magnitude > (~quint64(0) - quint64(digit)) / 10) return false;
            magnitude = magnitude * 10 + quint64(digit);
        }
    }
    if (!hex) {
        // The negative side reaches one further: -9223372036854775808 passes, the same digits
        // without the sign do not.
        const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
        if (magnitude > limit) return false;
    }
    // Two's complement: a hexadecimal number is a 64-bit pattern.
    const quint64 bits = negative ? quint64(0) - magnitude : magnitude;
    if (value) *value = qint64(bits);
    return true;
}

bool IsDottedIPv4(QStringView text) {
    const QStringList parts = SplitDelimitedFields(text, QChar(u'.'), false);
    if (parts.size() != 4) return false;
    for (const QString &part : parts) {
        qint64 v = 0;
        // An empty part fails here, so "1.2.3." is refused although it splits into four.
        if (!IsWholeNumber(part, &v) || v < 0 || v > 255) return false;
    }
    return true;
}

bool IsPlainMac(QStringView text) {
    if (text.size() != 12) return false;
    for (QChar c : text)
        if (hexDigit(c) < 0) return false;
    return true;
}
