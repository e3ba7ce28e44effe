#pragma once
#include <QList>
#include <map>
#include <vector>

#include "monitor/bus_exchange.h"

// Per address: requests, answers, exceptions, time-outs and the answer times.
class TBusStats {
public:
    struct TAddress {
        int address = 0;
        qint64 requests = 0;
        qint64 answers = 0;
        qint64 exceptions = 0;
        qint64 timeouts = 0;
        qint64 crcErrors = 0;
        double medianMs = -1;  // -1: no answer yet
        double p99Ms = -1;
    };

    void add(const TBusExchange &row);
    void clear();
    // In address order.
    QList<TAddress> addresses() const;
    // Rows that were no exchange of any address: noise, answers without a request.
    qint64 strayRows() const { return m_stray; }

    // The answer times kept per address; beyond that the counts go on and the
    // figures stay those of the first ones.
    static constexpr size_t kMaxSamples = 1 << 20;

private:
    struct TCounts {
        TAddress figures;
        std::vector<qint32> turnaroundUs;
    };
    std::map<int, TCounts> m_by;
    qint64 m_stray = 0;
};
