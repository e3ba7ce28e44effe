#pragma once
#include <QString>
#include <QStringList>
#include <QStringView>

// Splits `text` into fields at `delimiter`. A blank or a control character
// (codes 1 to 32) also ends a field, and runs of them around fields and
// delimiters are skipped, as are those at the start of the text. A delimiter
// that is the very last character adds one empty field. With `quotes`, a field
// that begins with a double quote runs to the next lone double quote (a doubled
// one stands for one quote), or to the end when it is never closed. A NUL
// character ends the text: controllers may terminate their answer with one.
QStringList SplitDelimitedFields(QStringView text, QChar delimiter, bool quotes);

// A whole number: an optional sign, then decimal digits or a hexadecimal number
// introduced by "$", "x" or "0x" (either letter case), and nothing after it.
// Decimal values must fit a signed 64-bit integer; a hexadecimal one is read as
// a 64-bit pattern, so it may have up to sixteen significant digits.
bool IsWholeNumber(QStringView text, qint64 *value = nullptr);

// Four parts split at "." as SplitDelimitedFields does (no quoting), each a whole
// number from 0 to 255.
bool IsDottedIPv4(QStringView text);

// Exactly twelve hexadecimal digits, either letter case, no separators.
bool IsPlainMac(QStringView text);
