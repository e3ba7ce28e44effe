/*
 * Turns a row into captions and values by laying the registers it touches over a map of the
 * product kind. mapFor() builds that map once per kind from the grid and the dictionary; rows()
 * picks the points or spans the request covers and cuts their bytes out of the request or the
 * answer; valueText() formats registers by type, and text() joins the result. Spans keep resource
 * names where they have them and look the words up on each call, so a change of language needs no
 * rebuild.
 */
#include "monitor/exchange_describer.h"

#include <QStringList>

#include "app/main_captions.h"
#include "base/resource_strings.h"
#include "registers/param_grid.h"
#include "registers/register_map.h"
#include "registers/register_text.h"

// One stretch of the register map: a grid row or a dictionary entry.
struct TExchangeDescriber::TSpan {
    quint16 start = 0;
    quint16 len = 0;
    quint8 readFunction = 3;
    TDtaType type = TDtaType::Tdata;
    QString rowName;   // a grid row: its caption follows the language
    QString resName;   // a dictionary entry: its resource string
    QString designed;  // the caption as designed, when neither gives one
    int index = 0;     // of the logic commands: 1..8
};

struct TExchangeDescriber::TKindMap {
    std::vector<TSpan> spans;
    // Stays 8 unless the dictionary has an outputs entry, whose length replaces it.
    int points = 8;
    QHash<QString, QString> rowRes;  // grid row name -> resource string of its first cell
};

namespace {

QString tr(const char *name) { return resStr(QString::fromLatin1(name)); }

// High byte first, as Modbus sends registers; the caller makes sure that b reaches to i + 1.
quint16 word(const QByteArray &b, int i) { return quint16(quint8(b[i]) << 8 | quint8(b[i + 1])); }

// The register contents a row's type gives, as text.
QString valueText(TDtaType type, const QByteArray &bytes) {
    const RegisterText::TLabelLanguage lang = RegisterText::labelLanguage(TResourceStrings::instance().activeLocale());
    // Bytes the type's reader cannot make out are shown as hex, so the reader still sees what went
    // over the line.
    auto orHex = [&](const std::optional<QString> &v) { return v ? *v : BufToHexStr(bytes).trimmed(); };
    switch (type) {
    case TDtaType::Tstring: case TDtaType::TLabel3: {
        const auto text = RegisterText::utf8Field(bytes);
        return text ? QStringLiteral("'%1'").arg(*text) : BufToHexStr(bytes).trimmed();
    }
    case TDtaType::Tip: return orHex(RegisterText::ipv4(bytes));
    case TDtaType::TRversion: {
        const auto v = RegisterText::softwareVersion(bytes, lang);
        // Taking the part after the last colon drops a leading label; text without a colon stays
        // whole.
        return v ? v->section(QLatin1Char(':'), -1).trimmed() : BufToHexStr(bytes).trimmed();
    }
    case TDtaType::TYversion: {
        const auto v = RegisterText::hardwareVersion(bytes, lang);
        return v ? v->section(QLatin1Char(':'), -1).trimmed() : BufToHexStr(bytes).trimmed();
    }
    case TDtaType::Tbcd: return orHex(RegisterText::clock(bytes));
    case TDtaType::Tchoice: return bytes.size() >= 2 ? QString::number(quint8(bytes[1])) : QString();
    case TDtaType::TRFC2217: {
        const auto line = RegisterText::serialLine(bytes);
        if (!line) return BufToHexStr(bytes).trimmed();
        return QStringLiteral("%1 %2 %3 %4").arg(line->baud).arg(line->parity.value_or(QStringLiteral("?")))
            .arg(line->dataBits).arg(line->stopBits);
    }
    case TDtaType::TCalibration:
        if (bytes.size() < 4) return BufToHexStr(bytes).trimmed();
        return QStringLiteral("%1 / %2").arg(word(bytes, 0)).arg(word(bytes, 2));
    case TDtaType::TPanelAI:
        if (bytes.size() < 4) return BufToHexStr(bytes).trimmed();
        return QStringLiteral("%1, %2").arg(word(bytes, 0)).arg(word(bytes, 2));
    case TDtaType::Tlogic: return BufToHexStr(bytes).trimmed();
    default:
        return bytes.size() >= 2 ? QString::number(word(bytes, 0)) : BufToHexStr(bytes).trimmed();
    }
}

QString onOff(bool on) { return on ? tr("resMonOn") : tr("resMonOff"); }

}  // namespace

// Defaulted here, where TKindMap is complete: the unique_ptrs that hold the maps need its full
// definition to delete them.
TExchangeDescriber::TExchangeDescriber() = default;
TExchangeDescriber::~TExchangeDescriber() = default;

const TExchangeDescriber::TKindMap &TExchangeDescriber::mapFor(int kind) const {
    // Each map sits behind a pointer, so the returned reference stays good when other kinds are
    // added.
    auto &slot = m_maps[kind];
    if (slot) return *slot;
    slot = std::make_unique<TKindMap>();
    TKindMap &m = *slot;
    TParamGridModel grid;
    TRegisterMap map;
    map.build(kind, TAnalogOptions{}, grid);
    for (const TCaptionEntry &e : mainCaptionEntries(kind))
        if (e.kind == TCaptionEntry::GridRow && !e.resNames.isEmpty()) m.rowRes.insert(e.control, e.resNames.first());
    for (TParamGridRow *row : grid.existingRows()) {
        const TDataBind *b = row->binding();
        // The fields are copied out, since grid and map go away when this function returns.
        m.spans.push_back({b->StartAddr, b->Len, b->FunCodeR, b->DataType, row->objectName(), QString(), row->caption(0)});
    }
    for (const auto &[key, b] : map.FDataDictionary) {
        TSpan s{b->StartAddr, b->Len, b->FunCodeR, b->DataType, QString(), QString(), QString()};
        switch (key) {
        // Outputs and inputs get no span: they are bits with addresses of their own, which rows()
        // names point by point.
        case TRegisterMap::KeyOutputs: m.points = b->Len; continue;  // named per coil
        case TRegisterMap::KeyInputs: continue;
        case TRegisterMap::KeyTemperatures: s.resName = QStringLiteral("resMonTemperatures"); break;
        case TRegisterMap::KeyVoltages: s.resName = QStringLiteral("resMonVoltages"); break;
        case TRegisterMap::KeyCurrents: s.resName = QStringLiteral("resMonCurrents"); break;
        case TRegisterMap::KeyClock: s.resName = QStringLiteral("resMonClock"); break;
        case TRegisterMap::KeyCommand: s.resName = QStringLiteral("resMonCommand"); break;
        case TRegisterMap::KeySoftwareVersion: s.resName = QStringLiteral("resCptcxLabelMCUVerS"); break;
        case TRegisterMap::KeyHardwareVersion: s.resName = QStringLiteral("resCptcxLabelMCUVerH"); break;
        // The device name is also a grid row: the row names it.
        case TRegisterMap::KeyDeviceName: continue;
        default:
            if (b->DataType != TDtaType::Tlogic) continue;
            s.resName = QStringLiteral("resMonLogic");
            // Four keys in a row share one number: KeyLogicFirst to KeyLogicFirst + 3 give 1, the
            // next four give 2.
            s.index = (key - TRegisterMap::KeyLogicFirst) / 4 + 1;
        }
        m.spans.push_back(s);
    }
    // rows() walks the spans in this order, so its output runs by register address.
    std::sort(m.spans.begin(), m.spans.end(), [](const TSpan &a, const TSpan &b) { return a.start < b.start; });
    return m;
}

QList<TExchangeDescriber::TRowValue> TExchangeDescriber::rows(const TBusExchange &row, int kind) const {
    QList<TRowValue> out;
    if (row.kind == TBusExchange::Noise) return out;
    const TKindMap &m = mapFor(kind);
    // A CRC error counts here too: damaged answer bytes are not decoded as values.
    const bool exception = row.has(TBusExchange::FlagException) || row.has(TBusExchange::FlagCrcError);
    const QByteArray &answer = row.answer;
    // The data a row shows: a write's from the request, a read's from the answer.
    QByteArray data;
    switch (row.function) {
    case 1: case 2: case 3: case 4:
        // Three bytes stand before the data (address, function, byte count) and two of CRC after
        // it: 9 bytes for two registers leave 4.
        if (row.kind == TBusExchange::Exchange && !exception && answer.size() >= 5) data = answer.mid(3, answer.size() - 5);
        break;
    case 5: case 6:
        // A write shows what was asked for, so the value stands even when the answer was an
        // exception or never came.
        if (row.request.size() >= 8) data = row.request.mid(4, 2);
        break;
    case 15: case 16:
        if (row.request.size() >= 9) data = row.request.mid(7, row.request.size() - 9);
        break;
    default:
        return out;
    }
    if (row.kind == TBusExchange::Orphan) data.clear();
    const int start = row.start;
    const int count = row.function == 5 || row.function == 6 ? 1 : row.count;
    if (row.function == 1 || row.function == 2 || row.function == 5 || row.function == 15) {
        // Bits: outputs from coil 0, inputs from input 32.
        const int base = row.function == 2 ? 32 : 0;
        const char *name = row.function == 2 ? "resMonInput" : "resMonOutput";
        for (int i = 0; i < count && i < 64; ++i) {
            // Points count from 1: an input read from 34 starts at 34 + 0 - 32 + 1 = 3. Points the
            // kind does not have are skipped.
            const int point = start + i - base + 1;
            if (point < 1 || point > m.points) continue;
            // A single coil is on when its high byte is 0xFF; otherwise bits are packed lowest
            // first, so i = 9 is bit 1 of data[1]. A point without data keeps an empty value.
            QString value;
            if (row.function == 5 && data.size() == 2) value = onOff(quint8(data[0]) == 0xFF);
            else if (i / 8 < data.size()) value = onOff(quint8(data[i / 8]) >> (i % 8) & 1);
            out.append({tr(name).arg(point), value});
        }
        return out;
    }
    for (const TSpan &s : m.spans) {
        // Ranges are half-open: a read of 10 from 80 covers 80 to 89, so a span starting at 90 is
        // out, while one of 2 from 79 is in.
        if (s.start + s.len <= start || s.start >= start + count) continue;
        QString caption;
        if (!s.rowName.isEmpty()) {
            const QString res = m.rowRes.value(s.rowName);
            caption = res.isEmpty() ? s.designed : resStr(res);
        } else {
            caption = resStr(s.resName);
            if (s.index) caption = caption.arg(s.index);
            caption = caption.trimmed();
            // The caption string may end in a colon, which is cut; the second trim takes a space
            // left before it.
            if (caption.endsWith(QLatin1Char(':'))) caption.chop(1);
            caption = caption.trimmed();
        }
        QString value;
        // Two bytes a register: a span three registers in starts at byte 6. A span that begins
        // before the request gives a negative offset, but the test below rejects it first; one
        // only partly covered keeps its caption without a value.
        const int offset = 2 * (s.start - start);
        if (s.start >= start && s.start + s.len <= start + count && data.size() >= offset + 2 * s.len)
            value = valueText(s.type, data.mid(offset, 2 * s.len));
        out.append({caption, value});
    }
    return out;
}

QString TExchangeDescriber::text(const TBusExchange &row, int kind) const {
    QStringList parts;
    // Rows without a value, such as those of an unanswered read, show just the caption.
    for (const TRowValue &r : rows(row, kind))
        parts << (r.value.isEmpty() ? r.caption : QStringLiteral("%1 = %2").arg(r.caption, r.value));
    return parts.join(QStringLiteral("; "));
}

QString TExchangeDescriber::functionName(int function) {
    switch (function) {
    case 1: return tr("resMonFc1");
    case 2: return tr("resMonFc2");
    case 3: return tr("resMonFc3");
    case 4: return tr("resMonFc4");
    case 5: return tr("resMonFc5");
    case 6: return tr("resMonFc6");
    case 15: return tr("resMonFc15");
    case 16: return tr("resMonFc16");
    default: return tr("resMonFcOther").arg(function);
    }
}

QString TExchangeDescriber::exceptionName(int code) {
    switch (code) {
    case 1: return tr("resMonEx1");
    case 2: return tr("resMonEx2");
    case 3: return tr("resMonEx3");
    case 4: return tr("resMonEx4");
    default: return tr("resMonExOther").arg(code);
    }
}

// Several flags can come together and are listed in this fixed order; an exception is shown by the
// name of its code.
QString TExchangeDescriber::flagsText(const TBusExchange &row) {
    QStringList words;
    if (row.has(TBusExchange::FlagException)) words << exceptionName(row.exceptionCode);
    if (row.has(TBusExchange::FlagCrcError)) words << tr("resMonFlagCrc");
    if (row.has(TBusExchange::FlagNoAnswer)) words << tr("resMonFlagNoAnswer");
    if (row.has(TBusExchange::FlagShortGap)) words << tr("resMonFlagShortGap");
    if (row.has(TBusExchange::FlagForeign)) words << tr("resMonFlagForeign");
    if (row.has(TBusExchange::FlagOverlap)) words << tr("resMonFlagOverlap");
    if (row.has(TBusExchange::FlagNoRequest)) words << tr("resMonFlagNoRequest");
    if (row.has(TBusExchange::FlagNoise)) words << tr("resMonFlagNoise");
    if (row.has(TBusExchange::FlagBroadcast)) words << tr("resMonFlagBroadcast");
    return words.join(QStringLiteral(", "));
}
