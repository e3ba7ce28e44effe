#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "registers/data_bind.h"

// What a grid edit is written to: the binding's write fields and the address
// of the selected device.
struct TWriteTarget {
    quint8 DevId = 0;     // low 8 bits of the current device address
    quint8 FunCodeW = 16;
    quint16 StartAddr = 0;
    quint16 Len = 0;      // registers
    TDtaType DataType = TDtaType::Tstring;
};

// The outcome of encoding one committed grid edit.
struct TEncodeResult {
    enum Outcome {
        Ok,             // Frame holds the prepared request (2 * Len + 7 bytes, no CRC)
        Silent,         // nothing to write and nothing to say (no value, above 65535)
        FormatWarning,  // an address with fewer than four fields
        ConversionFailure,  // a text that is not the number it must be
        NoEncoder,      // the data type is not written from the grid
    };
    Outcome outcome = NoEncoder;
    QByteArray Frame;

    bool ok() const { return outcome == Ok; }
    // The warning the operator sees, empty for Ok, Silent and NoEncoder.
    QString warning() const;
};

// The warnings of a refused edit.
QString formatWarningText();      // "数据格式错误，请重新输入！"
QString conversionFailureText();  // "输入的字符不合理！"

// A row's cells: nothing for a cell that was never filled, else its text.
using TCellValues = QList<std::optional<QString>>;

// Encodes the edit of cell `editedCell` of a row into a write-multiple-registers
// request: device address, FunCodeW, StartAddr, Len, byte count, then the
// register data, zero-filled, by data type. Only a never-filled cell counts as
// no value; an emptied numeric cell is a text that is no number. A number with
// a fractional part in a numeric cell is refused as a conversion failure: it is
// never cut to its integer part behind the operator's back.
TEncodeResult encodeGridWrite(const TWriteTarget &target, const TCellValues &cells, int editedCell);

// The largest prefix of `utf8`, at most `limit` bytes, that ends on a whole
// character: a name cut at the register size never ends inside a character.
int wholeUtf8Prefix(const QByteArray &utf8, int limit);
