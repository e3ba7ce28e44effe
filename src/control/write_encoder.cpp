/*
 * Builds the bytes of one register write request from a row's target and its cell texts.
 * encodeGridWrite turns away types and lengths it cannot encode, fills the seven header bytes and
 * hands the zero-filled frame to the encoder for the data type, which writes from byte 7 on. An
 * encoder puts the frame into its result only on success; otherwise the result carries just the
 * outcome, which warning() turns into a text where the operator should see one. No checksum is
 * appended here.
 */
#include "control/write_encoder.h"

#include "base/ipv4_text.h"
#include "control/number_text.h"

namespace {

// Frame is not set here, so a caller must look at the outcome before using it.
TEncodeResult giveUp(TEncodeResult::Outcome outcome) {
    TEncodeResult r;
    r.outcome = outcome;
    return r;
}

// Quotient and remainder truncate toward zero; each byte is the low 8 bits of
// its part, so -1 becomes 00 FF.
void putWord(QByteArray &frame, int offset, qint64 value) {
    // High byte first: 1234 becomes 04 D2. Higher bits are dropped, so 70000 becomes 11 70.
    frame[offset] = char(quint8((value / 256) & 0xFF));
    frame[offset + 1] = char(quint8((value % 256) & 0xFF));
}

// An index outside the list, -1 included, yields nothing instead of reading past the end. Callers
// tell this from an empty text, which is still a cell.
std::optional<QString> cellAt(const TCellValues &cells, int index) {
    if (index < 0 || index >= cells.size()) return std::nullopt;
    return cells[index];
}

// Unlike the other encoders this one never gives up: a missing cell is written as an empty text,
// all zeros. Bytes after the text stay 00, clearing what a longer text left there. With Len 2,
// "ab℃" needs five bytes but has four, so 61 62 00 00 is sent.
TEncodeResult encodeString(QByteArray &frame, const TWriteTarget &t, const TCellValues &cells, int edited) {
    const QByteArray utf8 = cellAt(cells, edited).value_or(QString()).toUtf8();
    const int n = wholeUtf8Prefix(utf8, 2 * t.Len);
    for (int i = 0; i < n; ++i) frame[7 + i] = utf8[i];
    TEncodeResult r;
    r.outcome = TEncodeResult::Ok;
    r.Frame = frame;
    return r;
}

// Tdata, TTCPPort and Tchoice: one number in the first register.
TEncodeResult encodeWord(QByteArray &frame, const TWriteTarget &t, const TCellValues &cells, int edited) {
    const auto cell = cellAt(cells, edited);
    if (!cell) return giveUp(TEncodeResult::Silent);
    const auto value = parseWholeNumber(*cell);
    if (!value) return giveUp(TEncodeResult::ConversionFailure);
    // A choice number is written as typed; the captions' numbers are not enforced.
    if (t.DataType != TDtaType::Tchoice && *value > 65535) return giveUp(TEncodeResult::Silent);
    // With Len above 1 the remaining registers are still part of the request and are written as
    // zero.
    putWord(frame, 7, *value);
    TEncodeResult r;
    r.outcome = TEncodeResult::Ok;
    r.Frame = frame;
    return r;
}

// The four fields fill two registers, one byte each, the first field in the high byte of the first
// register. Too few fields and a field that is no number lead to different warnings.
TEncodeResult encodeIp(QByteArray &frame, const TCellValues &cells, int edited) {
    const auto cell = cellAt(cells, edited);
    if (!cell) return giveUp(TEncodeResult::Silent);
    const TIpv4Text ip = readIpv4Text(*cell);
    if (ip.status == TIpv4Text::TooFewFields) return giveUp(TEncodeResult::FormatWarning);
    if (ip.status == TIpv4Text::NotANumber) return giveUp(TEncodeResult::ConversionFailure);
    // No 0-255 check: 300 goes out as its low byte, 2C.
    for (int i = 0; i < 4; ++i) frame[7 + i] = char(quint8(ip.fields[size_t(i)] & 0xFF));
    TEncodeResult r;
    r.outcome = TEncodeResult::Ok;
    r.Frame = frame;
    return r;
}

// A cell compared as a number: a never-filled cell matches nothing, a text
// that is no number cannot be compared.
std::optional<std::optional<qint64>> numberForCompare(const std::optional<QString> &cell) {
    // The type is spelled out because a bare nullopt would empty the outer optional and turn a
    // missing cell into a conversion failure. Here the outer one is set and the inner one empty.
    if (!cell) return std::optional<qint64>();
    const auto value = parseWholeNumber(*cell);
    if (!value) return std::nullopt;
    return value;
}

// All four settings share one request, so the whole row is encoded whichever cell was edited; the
// edited cell only has to exist.
TEncodeResult encodeSerialSettings(QByteArray &frame, const TCellValues &cells, int edited) {
    if (!cellAt(cells, edited)) return giveUp(TEncodeResult::Silent);
    const auto baud = parseWholeNumber(cellAt(cells, 0).value_or(QString()));
    if (!baud) return giveUp(TEncodeResult::ConversionFailure);
    // Three bytes, highest first, as common rates exceed 16 bits: 115200 becomes 01 C2 00.
    frame[7] = char(quint8((*baud / 65536) & 0xFF));
    frame[8] = char(quint8((*baud / 256) & 0xFF));
    frame[9] = char(quint8((*baud % 256) & 0xFF));

    // Laid out like a 16550 UART's line control register.
    quint8 lcr = 0;
    // The match is exact, including case. A missing cell or any other text leaves the parity bits
    // clear, which means no parity.
    const QString parity = cellAt(cells, 1).value_or(QString());
    if (parity == QLatin1String("ODD")) lcr |= 0x08;
    else if (parity == QLatin1String("EVEN")) lcr |= 0x18;
    else if (parity == QLatin1String("MARK")) lcr |= 0x28;
    else if (parity == QLatin1String("SPACE")) lcr |= 0x38;

    const auto dataBits = numberForCompare(cellAt(cells, 2));
    if (!dataBits) return giveUp(TEncodeResult::ConversionFailure);
    // An empty inner optional equals no number, so a missing cell leaves these bits clear, as does
    // any number but 7 and 8.
    if (*dataBits == 7) lcr |= 0x02;
    else if (*dataBits == 8) lcr |= 0x03;

    const auto stopBits = numberForCompare(cellAt(cells, 3));
    if (!stopBits) return giveUp(TEncodeResult::ConversionFailure);
    if (*stopBits == 2) lcr |= 0x04;

    // EVEN, 8 data bits and 2 stop bits combine to 18 | 03 | 04 = 1F hex; with 1 stop bit it is
    // 1B.
    frame[10] = char(lcr);
    TEncodeResult r;
    r.outcome = TEncodeResult::Ok;
    r.Frame = frame;
    return r;
}

// Slope (cell 0) and offset (cell 1) are written together, so editing one sends the other again as
// the grid shows it. Slope 1000 and offset 5 give 03 E8 00 05.
TEncodeResult encodeCalibration(QByteArray &frame, const TCellValues &cells, int edited) {
    const auto cell = cellAt(cells, edited);
    if (!cell) return giveUp(TEncodeResult::Silent);
    const auto editedValue = parseWholeNumber(*cell);
    if (!editedValue) return giveUp(TEncodeResult::ConversionFailure);
    if (*editedValue > 65535) return giveUp(TEncodeResult::Silent);
    // Only the edited cell is held against 65535; the other must be a number.
    const auto slope = parseWholeNumber(cellAt(cells, 0).value_or(QString()));
    const auto offset = parseWholeNumber(cellAt(cells, 1).value_or(QString()));
    if (!slope || !offset) return giveUp(TEncodeResult::ConversionFailure);
    putWord(frame, 7, *slope);
    putWord(frame, 9, *offset);
    TEncodeResult r;
    r.outcome = TEncodeResult::Ok;
    r.Frame = frame;
    return r;
}

}  // namespace

QString formatWarningText() { return QStringLiteral("数据格式错误，请重新输入！"); }

QString conversionFailureText() { return QStringLiteral("输入的字符不合理！"); }

// An empty text does not mean success: Silent and NoEncoder have none either, so the outcome must
// be checked.
QString TEncodeResult::warning() const {
    switch (outcome) {
    case FormatWarning: return formatWarningText();
    case ConversionFailure: return conversionFailureText();
    default: return {};
    }
}

// Only the last character within the limit can be cut, so only that one is examined. "a℃" is 61 E2
// 84 83: with limit 3 the search steps back to E2, whose three bytes end at 4, and the result is
// 1; with limit 4 all four bytes are kept.
int wholeUtf8Prefix(const QByteArray &utf8, int limit) {
    int n = qMin<qsizetype>(limit, utf8.size());
    if (n <= 0) return 0;
    // Step back over continuation bytes to the lead byte of the last character;
    // keep it only when the whole character fits.
    int lead = n - 1;
    while (lead > 0 && (quint8(utf8[lead]) & 0xC0) == 0x80) --lead;
    // The lead byte's top bits give the character's length. A byte that is no valid lead counts as
    // one byte long.
    const quint8 b = quint8(utf8[lead]);
    const int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    return lead + length <= n ? n : lead;
}

// A new data type needs an entry in both switches and, if it takes more than one register, in the
// minimum length.
TEncodeResult encodeGridWrite(const TWriteTarget &target, const TCellValues &cells, int editedCell) {
    switch (target.DataType) {
    case TDtaType::Tstring:
    case TDtaType::Tdata:
    case TDtaType::TTCPPort:
    case TDtaType::Tip:
    case TDtaType::Tchoice:
    case TDtaType::TRFC2217:
    case TDtaType::TCalibration:
        break;
    default:
        return giveUp(TEncodeResult::NoEncoder);
    }

    // The fixed-width encoders write the data area's first bytes; a binding
    // shorter than they need would put them outside the frame.
    const int minimumLen = (target.DataType == TDtaType::Tip || target.DataType == TDtaType::TRFC2217 ||
                            target.DataType == TDtaType::TCalibration)
                               ? 2
                               : target.DataType == TDtaType::Tstring ? 0 : 1;
    // An IP needs bytes 7 to 10, but Len 1 gives a frame of only nine bytes. A string may have Len
    // 0, as its copy is bounded by the length.
    if (target.Len < minimumLen) return giveUp(TEncodeResult::NoEncoder);

    QByteArray frame(2 * target.Len + 7, '\0');
    // Device 1, function 10 hex, start 0102 hex and Len 2 give 01 10 01 02 00 02 04: address and
    // register count take two bytes each, high byte first, then the number of data bytes.
    frame[0] = char(target.DevId);
    frame[1] = char(target.FunCodeW);
    frame[2] = char(target.StartAddr >> 8);
    frame[3] = char(target.StartAddr & 0xFF);
    frame[4] = char(target.Len >> 8);
    frame[5] = char(target.Len & 0xFF);
    frame[6] = char((2 * target.Len) & 0xFF);

    switch (target.DataType) {
    case TDtaType::Tstring: return encodeString(frame, target, cells, editedCell);
    case TDtaType::Tdata:
    case TDtaType::TTCPPort:
    case TDtaType::Tchoice: return encodeWord(frame, target, cells, editedCell);
    case TDtaType::Tip: return encodeIp(frame, cells, editedCell);
    case TDtaType::TRFC2217: return encodeSerialSettings(frame, cells, editedCell);
    case TDtaType::TCalibration: return encodeCalibration(frame, cells, editedCell);
    default: return giveUp(TEncodeResult::NoEncoder);
    }
}
