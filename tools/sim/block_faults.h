#pragma once
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

// Blocks a controller refuses or never answers, by the start register of the
// request (the coil or input number for functions 1 and 2): a controller with
// a firmware that lacks a block, or one that hangs on it.
struct BlockFaults {
    QList<quint16> refused;  // answered with exception 02 (illegal data address)
    QList<quint16> silent;   // no answer at all

    bool any() const { return !refused.isEmpty() || !silent.isEmpty(); }
    // The answer (without CRC) the fault gives to `request` (without CRC): an
    // exception answer, an empty array for silence, or nothing when the
    // request meets no fault.
    std::optional<QByteArray> answer(const QByteArray &request) const;
    // "0,32,106" → the numbers; false on anything else.
    static bool parseList(const QString &text, QList<quint16> *out);
};
