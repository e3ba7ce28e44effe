#pragma once
#include <QList>
#include <QString>
#include <QVector>
#include <optional>

// Registers of any table, outside the named rows: which table, how a value
// is laid over registers, and how it reads as text.
enum class TRegTable { Coil, Input, Holding, InputRegister };
enum class TRegFormat { Int16, Uint16, Int32, Uint32, Float32, Hex, Text };

std::optional<TRegTable> regTableFromName(const QString &name);
std::optional<TRegFormat> regFormatFromName(const QString &name);
QString regTableName(TRegTable t);
QString regFormatName(TRegFormat f);
bool isBitTable(TRegTable t);
// The read and write function codes of a table (write 0 for the read-only ones).
quint8 readFunction(TRegTable t);
quint8 writeFunction(TRegTable t, bool several);
// Registers one value takes: 2 for the 32-bit formats, 1 otherwise.
int registersPerValue(TRegFormat f);

// A whole number in decimal or with 0x in hex, within [min, max].
std::optional<long long> parseRegNumber(const QString &text, long long min, long long max);
// "1,3,5-9" (decimal or 0x hex): every address, in the order given, each once.
std::optional<QList<int>> parseAddressList(const QString &text, int min, int max, QString *error);

// One value as text from its registers, high word first unless `lowWordFirst`.
QString formatRegValue(const QVector<quint16> &regs, TRegFormat f, bool lowWordFirst);
// A value as a JSON-ready number or text: the same as formatRegValue, but a
// number where the format is one.
double regValueNumber(const QVector<quint16> &regs, TRegFormat f, bool lowWordFirst);
// Registers spelling `text` (UTF-8, two bytes a register, high byte first;
// zero-filled to `count`, cut at the last whole character that fits).
QVector<quint16> textRegisters(const QString &text, int count);
QString registersText(const QVector<quint16> &regs);
// The registers of one typed value; nothing (with `error`) when it is no value of the format.
std::optional<QVector<quint16>> parseRegValue(const QString &text, TRegFormat f, bool lowWordFirst, QString *error);
