#pragma once
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include "cli/register_values.h"

class QCommandLineParser;

// Registers (or bits) one request may carry, as the protocol allows.
inline constexpr int kMaxRegisters = 123;
inline constexpr int kMaxBits = 1968;

// What `regs` is to do, from its command line.
struct TRegsJob {
    QString action;
    TRegTable table = TRegTable::Holding;
    TRegFormat format = TRegFormat::Int16;
    bool lowWordFirst = false;
    int base = 0;
    QList<int> addresses;  // as given (base applied when sent), one value each
    int width = 1;         // registers one value takes
    bool listed = false;   // -a: each value at its own address
    QString output;        // "", "json" or "csv"
    QStringList values;    // to write
};

// One value read: its address as given and its registers (one bit as 0 or 1).
struct TRegValue {
    int address;
    QVector<quint16> regs;
};

// The job from the parsed command line; false with `error` for a usage error.
bool readRegsJob(QCommandLineParser &p, TRegsJob &job, QString *error);
