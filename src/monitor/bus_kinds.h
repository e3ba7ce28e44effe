#pragma once
#include <QHash>
#include <QString>
#include <optional>

#include "monitor/bus_exchange.h"

// Which product kind each address on the bus is decoded as: given per
// address, one for all, or guessed from what the controllers answer.
class TBusKinds {
public:
    // "1=11,7=13"; nothing (and `error`) for a bad list.
    static std::optional<TBusKinds> fromList(const QString &list, QString *error);

    void setKind(int address, int kind) { m_given.insert(address, kind); }
    void setDefaultKind(int kind) { m_default = kind; }
    int defaultKind() const { return m_default; }

    // The kind for an address: given, else guessed, else the default; 0 for unknown.
    int kindOf(int address) const;
    // Learns from an answered exchange: how many inputs and outputs the
    // controller has, whether it has analog inputs, network or cellular rows.
    void learn(const TBusExchange &row);

private:
    struct TEvidence {
        int points = 0;      // 8 or 4 inputs/outputs
        bool analog = false;
        bool network = false;
        bool cellular = false;
    };
    QHash<int, int> m_given;
    QHash<int, TEvidence> m_seen;
    int m_default = 0;
};
