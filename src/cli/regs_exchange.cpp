/*
 * Turns a register job into Modbus requests on the session and the answers back into values.
 * Reading gathers the protocol addresses of all values, fetches them in consecutive runs and
 * rebuilds each value from a map keyed by address. Writing first converts every text to registers
 * and sends only when all of them have converted. Job addresses include the job's base (0 or 1),
 * which is subtracted for the wire and added back in messages. The first exchange that does not
 * end in ExitDone stops the job, and its code is returned.
 */
#include "cli/regs_exchange.h"

#include <QMap>
#include <algorithm>

#include "base/resource_strings.h"
#include "cli/cli_command.h"
#include "cli/cli_exit.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"

namespace {

// Both 16-bit fields go high byte first: unit 1, function 3, first 300, count 2 gives 01 03 01 2C
// 00 02. No checksum is added here.
QByteArray request(int unit, quint8 function, int first, int count) {
    QByteArray f;
    f.append(char(unit)).append(char(function));
    f.append(char(first >> 8)).append(char(first & 0xFF)).append(char(count >> 8)).append(char(count & 0xFF));
    return f;
}

}  // namespace

int readRegValues(TCliSession &s, const TRegsJob &job, QList<TRegValue> *out) {
    QList<int> regs;  // protocol addresses
    // Overlapping values share their registers: addresses 1 and 2 with width 2 and base 1 give 0,
    // 1, 2. A repeated entry would break the run test below, which needs a sorted list without
    // duplicates.
    for (int a : job.addresses)
        for (int i = 0; i < job.width; ++i)
            if (!regs.contains(a - job.base + i)) regs << a - job.base + i;
    std::sort(regs.begin(), regs.end());
    QMap<int, quint16> got;
    const int limit = isBitTable(job.table) ? kMaxBits : kMaxRegisters;
    // A run grows while the next address follows directly and the request limit allows it.
    // Addresses 0, 1, 2, 10 become two requests: three from 0 and one at 10.
    for (int i = 0; i < regs.size();) {
        int n = 1;
        while (i + n < regs.size() && regs[i + n] == regs[i] + n && n < limit) ++n;
        TrModbusRtuRcv answer;
        const int rc = s.exchange(request(s.options().address, readFunction(job.table), regs[i], n), &answer);
        if (rc == ExitRefused) cliSay(resStr(QStringLiteral("resCliRegsRefused")).arg(answer.exceptionCode).arg(regs[i] + job.base).arg(n));
        if (rc == ExitNoAnswer) cliSay(resStr(QStringLiteral("resCliNoAnswer")).arg(s.options().address).arg(s.options().where()));
        if (rc != ExitDone) return rc;
        const QByteArray &v = answer.Value;
        // Bits come lowest first, so the eleventh (k = 10) is bit 2 of byte 1. Registers are two
        // bytes each, high byte first.
        for (int k = 0; k < n; ++k) {
            if (isBitTable(job.table)) got[regs[i] + k] = (quint8(v.at(k / 8)) >> (k % 8)) & 1;
            else got[regs[i] + k] = quint16((quint8(v.at(2 * k)) << 8) | quint8(v.at(2 * k + 1)));
        }
        i += n;
    }
    out->clear();
    // The result follows the order of the job's addresses, not the sorted order used for the
    // requests.
    for (int a : job.addresses) {
        TRegValue value{a, {}};
        for (int i = 0; i < job.width; ++i) value.regs << got.value(a - job.base + i);
        out->append(value);
    }
    return ExitDone;
}

// The writes: consecutive values in one request from the start, or one
// request a value with -a; each echo checked.
int writeRegValues(TCliSession &s, const TRegsJob &job) {
    QString error;
    QList<QVector<quint16>> regs;
    // Everything is converted before the first frame leaves, so a bad last value means nothing has
    // been written. A bad coil word is a usage error, while a text that does not fit the format
    // ends in ExitRefused.
    for (const QString &text : job.values) {
        if (job.table == TRegTable::Coil) {
            const QString t = text.toLower();
            if (t != QLatin1String("1") && t != QLatin1String("0") && t != QLatin1String("on") && t != QLatin1String("off"))
                return usageError(QStringLiteral("regs"), QStringLiteral("a coil takes 1, 0, on or off, not \"%1\"").arg(text));
            regs << QVector<quint16>{quint16(t == QLatin1String("1") || t == QLatin1String("on"))};
        } else if (job.format == TRegFormat::Text) {
            regs << textRegisters(text, job.width);
        } else {
            const auto r = parseRegValue(text, job.format, job.lowWordFirst, &error);
            if (!r) {
                cliSay(error);
                return ExitRefused;
            }
            regs << *r;
        }
    }
    // Runs of values: each its own with -a, all together from the start otherwise.
    QList<QPair<int, QVector<quint16>>> runs;
    // Without -a only the first address is used. The others can be dropped because readRegsJob
    // laid the values end to end.
    for (int i = 0; i < regs.size(); ++i) {
        if (job.listed || runs.isEmpty()) runs.append({job.addresses.value(i) - job.base, regs[i]});
        else runs.last().second += regs[i];
    }
    const bool bits = job.table == TRegTable::Coil;
    for (const auto &[first, words] : runs) {
        const int limit = bits ? kMaxBits : kMaxRegisters;
        // A run over the limit is sent in parts: 200 registers from 0 go as 123 at 0 and 77 at
        // 123. If a later part fails, the earlier ones stay written.
        for (int off = 0; off < words.size(); off += limit) {
            const QVector<quint16> part = words.mid(off, limit);
            const bool several = part.size() > 1;
            QByteArray f;
            f.append(char(s.options().address)).append(char(writeFunction(job.table, several)));
            const int at = first + off;
            f.append(char(at >> 8)).append(char(at & 0xFF));
            if (!several) {
                // Modbus writes a single coil as FF00 for on and 0000 for off; a register goes as
                // it is.
                const quint16 v = bits ? (part[0] ? 0xFF00 : 0x0000) : part[0];
                f.append(char(v >> 8)).append(char(v & 0xFF));
            } else {
                f.append(char(part.size() >> 8)).append(char(part.size() & 0xFF));
                if (bits) {
                    // Eight coils to a byte, the first in the lowest bit: 1, 0, 1, 1 packs to
                    // 0x0D. Ten coils take (10 + 7) / 8 = 2 bytes.
                    QByteArray packed((part.size() + 7) / 8, '\0');
                    for (int k = 0; k < part.size(); ++k)
                        if (part[k]) packed[k / 8] = char(quint8(packed[k / 8]) | (1 << (k % 8)));
                    f.append(char(packed.size())).append(packed);
                } else {
                    // The byte count is a single byte; the limit keeps it in range, as 123
                    // registers make 246.
                    f.append(char(2 * part.size()));
                    for (quint16 w : part) f.append(char(w >> 8)).append(char(w & 0xFF));
                }
            }
            TrModbusRtuRcv answer;
            const int rc = s.exchange(f, &answer);
            if (rc == ExitRefused) cliSay(resStr(QStringLiteral("resCliRegsRefused")).arg(answer.exceptionCode).arg(at + job.base).arg(part.size()));
            if (rc == ExitNoAnswer) cliSay(resStr(QStringLiteral("resCliNoAnswer")).arg(s.options().address).arg(s.options().where()));
            if (rc != ExitDone) return rc;
        }
    }
    cliSay(resStr(QStringLiteral("resCliRegsWritten")).arg(job.values.size()));
    return ExitDone;
}

