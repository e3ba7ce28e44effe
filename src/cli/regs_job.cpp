/*
 * Checks the command line step by step and fills the job, stopping at the first problem with its
 * text in the error. The order matters: table, format and base are settled first, because the
 * address range, the width and the address list are worked out from them. Addresses stay as the
 * user typed them, base included. A final check covers the whole span of each value, however its
 * address was given. After a false return the job may be partly filled, so it is only fit for use
 * on true.
 */
#include "cli/regs_job.h"

#include <QCommandLineParser>

#include "cli/cli_command.h"

// The error pointer is written without a null check, so the caller must pass a real string.
bool readRegsJob(QCommandLineParser &p, TRegsJob &job, QString *error) {
    const QStringList pos = p.positionalArguments();
    // With no words at all this is an empty string, which the check below turns into the usage
    // error.
    job.action = pos.value(0);
    if (job.action != QLatin1String("read") && job.action != QLatin1String("write") && job.action != QLatin1String("watch")) {
        *error = QStringLiteral("give read, write or watch");
        return false;
    }
    job.values = pos.mid(1);
    // Only a write takes values after its action.
    if (const QString extra = job.action == QLatin1String("write") ? QString() : extraWordsError(pos, 1); !extra.isEmpty()) {
        *error = extra;
        return false;
    }
    const auto table = regTableFromName(p.value(QStringLiteral("type")));
    const auto format = regFormatFromName(p.value(QStringLiteral("format")));
    if (!table || !format) {
        *error = QStringLiteral("--type takes coil|input|holding|input-register, --format int16|uint16|int32|uint32|float32|hex|text");
        return false;
    }
    job.table = *table;
    job.format = *format;
    // Of the formats, only the two whole-number ones of a single register pass for bits, so a bit
    // job has a width of 1.
    if (isBitTable(job.table) && job.format != TRegFormat::Int16 && job.format != TRegFormat::Uint16) {
        *error = QStringLiteral("coils and inputs are bits: --format does not apply");
        return false;
    }
    const QString order = p.value(QStringLiteral("word-order")).toLower();
    if (order != QLatin1String("big") && order != QLatin1String("little")) {
        *error = QStringLiteral("--word-order takes big (high word first) or little");
        return false;
    }
    job.lowWordFirst = order == QLatin1String("little");
    const auto base = parseRegNumber(p.value(QStringLiteral("base")), 0, 1);
    if (!base) {
        *error = QStringLiteral("--base takes 0 or 1");
        return false;
    }
    job.base = int(*base);
    if (job.action == QLatin1String("write") && (job.table == TRegTable::Input || job.table == TRegTable::InputRegister)) {
        *error = QStringLiteral("inputs and input registers cannot be written");
        return false;
    }
    if (job.action == QLatin1String("write") && job.values.isEmpty()) {
        *error = QStringLiteral("nothing to write");
        return false;
    }
    // Base 0 allows 0 to 65535 and base 1 allows 1 to 65536; both cover protocol addresses 0 to
    // 65535.
    const int last = 65535 + job.base;
    const auto count = parseRegNumber(p.value(QStringLiteral("count")), 1, isBitTable(job.table) ? 65536 : 65536);
    if (!count) {
        *error = QStringLiteral("--count takes a whole number from 1 (0x hex too)");
        return false;
    }
    // For text the count is the length of the one value in registers, not a number of values.
    // Without it, a written "hello" has 5 bytes and takes (5 + 1) / 2 = 3 registers, and a read
    // takes 1.
    if (job.format == TRegFormat::Text) {
        // One text over --count registers; a text written takes what it needs when no count is given.
        job.width = p.isSet(QStringLiteral("count")) ? int(*count)
                    : job.action == QLatin1String("write") ? int((job.values.value(0).toUtf8().size() + 1) / 2)
                                                           : 1;
        // An empty text works out to 0 registers; it is raised to 1 so that the write still has a
        // register to send.
        if (job.width < 1) job.width = 1;
        if (job.values.size() > 1) {
            *error = QStringLiteral("--format text writes one text");
            return false;
        }
    } else {
        job.width = registersPerValue(job.format);
    }
    if (p.isSet(QStringLiteral("a"))) {
        if (p.isSet(QStringLiteral("start"))) {
            *error = QStringLiteral("give --start or -a, not both");
            return false;
        }
        const auto list = parseAddressList(p.value(QStringLiteral("a")), job.base, last, error);
        if (!list) return false;
        job.addresses = *list;
        job.listed = true;
        // Repeats in the list are already dropped by now, so -a 5,5 with two values fails as one
        // address for two values.
        if (job.action == QLatin1String("write") && job.values.size() != job.addresses.size()) {
            *error = QStringLiteral("-a names %1 addresses for %2 values").arg(job.addresses.size()).arg(job.values.size());
            return false;
        }
    } else {
        if (!p.isSet(QStringLiteral("start"))) {
            *error = QStringLiteral("give --start or -a");
            return false;
        }
        const auto start = parseRegNumber(p.value(QStringLiteral("start")), job.base, last);
        if (!start) {
            *error = QStringLiteral("--start takes an address from %1 to %2 (0x hex too)").arg(job.base).arg(last);
            return false;
        }
        // A write takes as many addresses as there are values, whatever the count says; a read or
        // watch goes by the count, except that text is one value.
        const int values = job.action == QLatin1String("write") ? int(job.values.size())
                           : job.format == TRegFormat::Text           ? 1
                                                                      : int(*count);
        // Values lie end to end: three of 2 registers from 10 get the addresses 10, 12 and 14.
        // writeRegValues relies on this when it joins them into one run.
        for (int i = 0; i < values; ++i) job.addresses << int(*start) + i * job.width;
    }
    // The start being in range is not enough: a 2-register value at 65535 with base 0 would need
    // 65536 and is turned down.
    for (int a : job.addresses)
        if (a + job.width - 1 > last) {
            *error = QStringLiteral("address %1 and its %2 registers run past %3").arg(a).arg(job.width).arg(last);
            return false;
        }
    // JSON wins when both options are set; an empty string means plain text.
    job.output = p.isSet(QStringLiteral("json")) ? QStringLiteral("json") : p.isSet(QStringLiteral("csv")) ? QStringLiteral("csv") : QString();
    return true;
}

