#pragma once
#include <QString>
#include <optional>

// A cell or field text taken as a whole decimal number: optional blanks around
// it, an optional sign, digits only. A fraction ("12.5"), an empty text or a
// number beyond 64 bits is no whole number. We refuse a fraction rather than
// cut it, so a typo never writes a value the operator did not type.
std::optional<qint64> parseWholeNumber(const QString &text);

// The value of the leading digits of a text (after blanks and a sign), 0 when
// it starts with none: "12abc" -> 12, "abc" -> 0, "-5" -> -5. Saturates
// instead of overflowing.
qint64 leadingNumber(const QString &text);

// A decimal number as the operator types it: '.' or the system's decimal
// separator, no group separators.
std::optional<double> parseDecimalNumber(const QString &text);

// Truncation toward zero that forgives the binary representation error of a
// decimal product: 1.005 * 1000 is 1004.9999999999999 in binary, but the
// operator typed 1005 millivolts.
qint64 truncateDecimal(double value);

// The shortest decimal text of a number ("25.5", "-100", "0.289").
QString shortestDecimalText(double value);
