#pragma once
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// Dotted IPv4 texts as controllers report them and operators type them. Every
// field is a decimal number, leading zeros included: "192.168.001.010" is
// 192.168.1.10. (The C library and Qt read a leading 0 as octal, which would
// reach 192.168.1.8.)
struct TIpv4Text {
    enum TStatus {
        Ok,            // at least four fields, the first four whole numbers
        TooFewFields,  // fewer than four fields
        NotANumber,    // one of the first four fields is no whole number
    };
    TStatus status = TooFewFields;
    // The first four fields as written (a sign allowed, no range check).
    std::array<qint64, 4> fields{};
    // Exactly four fields of decimal digits, each 0-255, with nothing else
    // but blanks around the whole: an address a socket or a browser can take.
    bool exact = false;

    // The address of an exact text, host byte order.
    quint32 address() const;
};

// Reads the fields of a dotted text: split at each '.', a blank also ends a
// field, blanks around fields are skipped, a trailing '.' leaves an empty field;
// fields beyond the fourth are not read.
TIpv4Text readIpv4Text(QStringView text);

// The address of an exact dotted IPv4 text; nothing for anything else.
std::optional<quint32> parseIpv4(QStringView text);
// The canonical dotted text of an address: "192.168.1.10".
QString ipv4Text(quint32 address);
