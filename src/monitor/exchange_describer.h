#pragma once
#include <QList>
#include <QString>
#include <map>
#include <memory>

#include "link/modbus_frame.h"
#include "monitor/bus_exchange.h"

// What an exchange means in our controllers' terms: the rows of the register
// map it touches, by their captions in the active language, with the values
// written (from the request) or read (from the answer).
class TExchangeDescriber {
public:
    struct TRowValue {
        QString caption;
        QString value;  // empty when the exchange carries no value for the row
        bool operator==(const TRowValue &) const = default;
    };

    TExchangeDescriber();
    ~TExchangeDescriber();

    // The rows touched, for a controller of product kind `kind` (0: unknown,
    // only the rows every kind has).
    QList<TRowValue> rows(const TBusExchange &row, int kind) const;
    // Those rows as one line: "DO-3 = on; DO-4 = off".
    QString text(const TBusExchange &row, int kind) const;

    // "Read holding registers", "Write single coil", ... in the active language.
    static QString functionName(int function);
    // "Illegal data address", ... of an exception code.
    static QString exceptionName(int code);
    // The flags of a row as short words, separated by ", ".
    static QString flagsText(const TBusExchange &row);

private:
    struct TSpan;
    struct TKindMap;
    const TKindMap &mapFor(int kind) const;
    mutable std::map<int, std::unique_ptr<TKindMap>> m_maps;
};
