/*
 * Decides which kind an address is decoded as. setKind() and fromList() fill the given kinds,
 * learn() gathers evidence from answered rows, and kindOf() lets a given kind win over evidence
 * and evidence over the default. The yes/no marks among the evidence are never taken back by later
 * rows.
 */
#include "monitor/bus_kinds.h"

#include <QStringList>

#include "base/process_state.h"

std::optional<TBusKinds> TBusKinds::fromList(const QString &list, QString *error) {
    TBusKinds kinds;
    // Empty items are skipped, so an empty list gives no kinds and no error; of two entries for
    // one address the later wins.
    for (const QString &item : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pair = item.trimmed().split(QLatin1Char('='));
        bool goodA = false, goodK = false;
        const int address = pair.value(0).toInt(&goodA);
        const int kind = pair.value(1).toInt(&goodK);
        if (pair.size() != 2 || !goodA || !goodK || address < 1 || address > 247 || kind < 11 || kind > 14) {
            if (error) *error = item.trimmed();
            return std::nullopt;
        }
        kinds.setKind(address, kind);
    }
    return kinds;
}

int TBusKinds::kindOf(int address) const {
    if (m_given.contains(address)) return m_given.value(address);
    const auto it = m_seen.constFind(address);
    // An entry made by learn() may hold neither points nor the analog mark yet; cellular alone
    // does not settle the kind.
    if (it != m_seen.constEnd() && (it->points != 0 || it->analog)) {
        const bool four = it->points == 4 || it->analog;
        if (four) return it->cellular ? TProcessState::KindTR4LC : TProcessState::KindTR4LW;
        return it->cellular ? TProcessState::KindTR8LC : TProcessState::KindTR8LW;
    }
    return m_default;
}

void TBusKinds::learn(const TBusExchange &row) {
    if (!row.answered() || row.has(TBusExchange::FlagException)) return;
    TEvidence &e = m_seen[row.address];
    // The panel reads every point at once: outputs from coil 0, inputs from 32.
    if ((row.function == 1 && row.start == 0) || (row.function == 2 && row.start == 32)) {
        if (row.count == 8 || row.count == 4) e.points = row.count;
    }
    if (row.function == 3 && row.start >= 80 && row.start < 104) e.analog = true;
    // The Wi-Fi and WAN/LAN rows live from 0x1021 to 0x1052, the APN rows below.
    if (row.function == 3 || row.function == 16) {
        if (row.start >= 0x1021 && row.start <= 0x1052) e.network = true;
        if (row.start >= 0x1000 && row.start < 0x1021) e.cellular = true;
    }
}
