/*
 * Converts between what is typed or shown on a command line and the 16-bit registers of Modbus.
 * Names become table and format values, texts become numbers, address lists or registers, and
 * registers become text or a double again. parseRegValue() and formatRegValue() are counterparts
 * and must be given the same format and word order for a value to come back as it went in. Bad
 * input is reported by an empty optional, in the list and value parsers with a sentence in `error`
 * as well.
 */
#include "cli/register_values.h"

#include <QStringList>
#include <cstring>

namespace {

// The position in each list is cast straight to the enum and back, so the order here has to match
// the enumerators of TRegTable and TRegFormat.
const QStringList kTables{QStringLiteral("coil"), QStringLiteral("input"), QStringLiteral("holding"), QStringLiteral("input-register")};
const QStringList kFormats{QStringLiteral("int16"), QStringLiteral("uint16"), QStringLiteral("int32"), QStringLiteral("uint32"),
                           QStringLiteral("float32"), QStringLiteral("hex"), QStringLiteral("text")};

// Registers 0x1234, 0x5678 give 0x12345678, or 0x56781234 with the low word first. A missing
// register counts as 0.
quint32 joined(const QVector<quint16> &regs, bool lowWordFirst) {
    const quint32 a = regs.value(0), b = regs.value(1);
    return lowWordFirst ? (b << 16) | a : (a << 16) | b;
}

QVector<quint16> split(quint32 v, bool lowWordFirst) {
    const auto hi = quint16(v >> 16), lo = quint16(v & 0xFFFF);
    return lowWordFirst ? QVector<quint16>{lo, hi} : QVector<quint16>{hi, lo};
}

float asFloat(quint32 bits) {
    float f;
    // Copies the bit pattern and does not convert the number: 0x3F800000 becomes 1.0.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

std::optional<TRegTable> regTableFromName(const QString &name) {
    const int i = int(kTables.indexOf(name.toLower()));
    return i < 0 ? std::nullopt : std::optional<TRegTable>(TRegTable(i));
}

std::optional<TRegFormat> regFormatFromName(const QString &name) {
    const int i = int(kFormats.indexOf(name.toLower()));
    return i < 0 ? std::nullopt : std::optional<TRegFormat>(TRegFormat(i));
}

QString regTableName(TRegTable t) { return kTables.value(int(t)); }
QString regFormatName(TRegFormat f) { return kFormats.value(int(f)); }
bool isBitTable(TRegTable t) { return t == TRegTable::Coil || t == TRegTable::Input; }

quint8 readFunction(TRegTable t) {
    switch (t) {
    case TRegTable::Coil: return 0x01;
    case TRegTable::Input: return 0x02;
    case TRegTable::Holding: return 0x03;
    case TRegTable::InputRegister: return 0x04;
    }
    return 0;
}

// Gives 0 for the two tables that can only be read, so a caller has to check for it before
// sending.
quint8 writeFunction(TRegTable t, bool several) {
    if (t == TRegTable::Coil) return several ? 0x0F : 0x05;
    if (t == TRegTable::Holding) return several ? 0x10 : 0x06;
    return 0;
}

// Text counts as 1 here because its length is not fixed by the format; textRegisters() is given
// the count.
int registersPerValue(TRegFormat f) {
    return f == TRegFormat::Int32 || f == TRegFormat::Uint32 || f == TRegFormat::Float32 ? 2 : 1;
}

std::optional<long long> parseRegNumber(const QString &text, long long min, long long max) {
    const QString t = text.trimmed();
    bool ok = false;
    // "0x10" is read as 16. Digits that do not fit a long long clear `ok` and are refused like any
    // other text that is no number.
    const long long v = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? t.mid(2).toLongLong(&ok, 16) : t.toLongLong(&ok, 10);
    if (!ok || v < min || v > max) return std::nullopt;
    return v;
}

// "1-3,2,7" gives 1, 2, 3, 7: order is kept and repeats are dropped. One bad part refuses the
// whole list, and so does an empty text, which splits into one empty part. The dash always
// separates, so "-5" is refused even if `min` is negative.
std::optional<QList<int>> parseAddressList(const QString &text, int min, int max, QString *error) {
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QStringList ends = part.split(QLatin1Char('-'));
        const auto first = parseRegNumber(ends.value(0), min, max);
        const auto last = ends.size() == 2 ? parseRegNumber(ends.value(1), min, max) : first;
        if (ends.size() > 2 || !first || !last || *last < *first) {
            *error = QStringLiteral("\"%1\" is no address or range A-B from %2 to %3").arg(part).arg(min).arg(max);
            return std::nullopt;
        }
        for (long long a = *first; a <= *last; ++a)
            if (!out.contains(int(a))) out << int(a);
    }
    return out;
}

QString formatRegValue(const QVector<quint16> &regs, TRegFormat f, bool lowWordFirst) {
    switch (f) {
    case TRegFormat::Int16: return QString::number(qint16(regs.value(0)));
    case TRegFormat::Uint16: return QString::number(regs.value(0));
    case TRegFormat::Int32: return QString::number(qint32(joined(regs, lowWordFirst)));
    case TRegFormat::Uint32: return QString::number(joined(regs, lowWordFirst));
    case TRegFormat::Float32: return QString::number(asFloat(joined(regs, lowWordFirst)), 'g', 7);
    // toUpper() also raises the prefix, so it is put back: 0x00ab turns into 0X00AB and then
    // 0x00AB.
    case TRegFormat::Hex: return QStringLiteral("0x%1").arg(regs.value(0), 4, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
    case TRegFormat::Text: return registersText(regs);
    }
    return {};
}

double regValueNumber(const QVector<quint16> &regs, TRegFormat f, bool lowWordFirst) {
    switch (f) {
    case TRegFormat::Int16: return qint16(regs.value(0));
    case TRegFormat::Int32: return qint32(joined(regs, lowWordFirst));
    case TRegFormat::Uint32: return joined(regs, lowWordFirst);
    case TRegFormat::Float32: return double(asFloat(joined(regs, lowWordFirst)));
    // Uint16, Hex and Text all give the first register, unsigned.
    default: return regs.value(0);
    }
}

// Packs the UTF-8 bytes two to a register, high byte first, and fills up with zero bytes. With a
// count of 2, "abcé" has 5 bytes; the cut at 4 would split the é, so it moves back to 3 and the
// result is 0x6162, 0x6300.
QVector<quint16> textRegisters(const QString &text, int count) {
    QByteArray bytes = text.toUtf8();
    int n = qMin(int(bytes.size()), 2 * count);
    // Cut at a character's start, never inside one.
    while (n > 0 && n < bytes.size() && (quint8(bytes.at(n)) & 0xC0) == 0x80) --n;
    bytes.truncate(n);
    bytes.append(QByteArray(2 * count - n, '\0'));
    QVector<quint16> regs;
    for (int i = 0; i < count; ++i) regs << quint16((quint8(bytes.at(2 * i)) << 8) | quint8(bytes.at(2 * i + 1)));
    return regs;
}

QString registersText(const QVector<quint16> &regs) {
    QByteArray bytes;
    for (quint16 r : regs) bytes.append(char(r >> 8)).append(char(r & 0xFF));
    // The text ends at the first zero byte; one that fills its registers completely has none and
    // is taken whole.
    const int end = int(bytes.indexOf('\0'));
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

std::optional<QVector<quint16>> parseRegValue(const QString &text, TRegFormat f, bool lowWordFirst, QString *error) {
    const auto fail = [&]() -> std::optional<QVector<quint16>> {
        *error = QStringLiteral("\"%1\" is no %2 value").arg(text, regFormatName(f));
        return std::nullopt;
    };
    switch (f) {
    case TRegFormat::Int16: {
        // Accepts the signed and the unsigned way of writing a register: -1 and 65535 both give
        // 0xFFFF, which formatRegValue() shows as -1.
        const auto v = parseRegNumber(text, -32768, 65535);
        if (!v) return fail();
        return QVector<quint16>{quint16(*v)};
    }
    case TRegFormat::Uint16:
    case TRegFormat::Hex: {
        const auto v = parseRegNumber(text, 0, 65535);
        if (!v) return fail();
        return QVector<quint16>{quint16(*v)};
    }
    case TRegFormat::Int32:
    case TRegFormat::Uint32: {
        const auto v = f == TRegFormat::Int32 ? parseRegNumber(text, -2147483648LL, 2147483647LL) : parseRegNumber(text, 0, 4294967295LL);
        if (!v) return fail();
        // The cast keeps the two's complement bits, so -2 as int32 is split into 0xFFFF and
        // 0xFFFE.
        return split(quint32(*v), lowWordFirst);
    }
    case TRegFormat::Float32: {
        bool ok = false;
        const float v = text.trimmed().toFloat(&ok);
        if (!ok) return fail();
        quint32 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return split(bits, lowWordFirst);
    }
    case TRegFormat::Text: return std::nullopt;  // sized by the count, see textRegisters
    }
    return fail();
}
