/*
 * Counts rows per address and ranks their answer times. add() files each row as it comes, and
 * addresses() works out the median and 99th percentile afresh on each call.
 */
#include "monitor/bus_stats.h"

#include <algorithm>

void TBusStats::add(const TBusExchange &row) {
    // Broadcasts have no answer to wait for, so they go in neither the address figures nor the
    // stray rows.
    if (row.kind != TBusExchange::Exchange || row.has(TBusExchange::FlagBroadcast)) {
        if (row.kind != TBusExchange::Exchange) ++m_stray;
        return;
    }
    TCounts &c = m_by[row.address];
    c.figures.address = row.address;
    ++c.figures.requests;
    if (row.has(TBusExchange::FlagNoAnswer)) ++c.figures.timeouts;
    if (row.has(TBusExchange::FlagCrcError)) ++c.figures.crcErrors;
    if (row.answered()) {
        ++c.figures.answers;
        if (row.has(TBusExchange::FlagException)) ++c.figures.exceptions;
        if (c.turnaroundUs.size() < kMaxSamples) c.turnaroundUs.push_back(qint32(std::min<qint64>(row.turnaroundUs(), INT32_MAX)));
    }
}

void TBusStats::clear() {
    m_by.clear();
    m_stray = 0;
}

namespace {

// The value below which `share` of the sorted samples lie (nearest rank).
double rankMs(std::vector<qint32> &samples, double share) {
    if (samples.empty()) return -1;
    // Adding just under 1 rounds up: 5 samples at 0.5 give 3.499999, so rank 3, index 2, the
    // middle one.
    size_t k = size_t(share * double(samples.size()) + 0.999999);
    k = std::clamp<size_t>(k, 1, samples.size()) - 1;
    std::nth_element(samples.begin(), samples.begin() + qsizetype(k), samples.end());
    return samples[k] / 1000.0;
}

}  // namespace

QList<TBusStats::TAddress> TBusStats::addresses() const {
    QList<TAddress> out;
    for (const auto &[address, c] : m_by) {
        TAddress a = c.figures;
        // A copy, because ranking reorders the samples.
        std::vector<qint32> samples = c.turnaroundUs;
        a.medianMs = rankMs(samples, 0.5);
        a.p99Ms = rankMs(samples, 0.99);
        out.append(a);
    }
    return out;
}
