/*
 * Gathers what a session holds of a controller into one TReadReport and prints that as text, JSON
 * or CSV. readReport() is the step that touches the session; the printers work from the report
 * alone, so they can be run on the same read in turn. Each value travels with its read state, and
 * the printers, not readReport(), drop or null what is not fresh. Names serve as keys in JSON and
 * CSV, while text output uses captions in the language chosen and pads them by terminal columns.
 */
#include "cli/read_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_session.h"
#include "cli/cli_texts.h"
#include "control/frame_logic_cmd.h"
#include "control/grid_cell_rules.h"
#include "control/profile_diff.h"
#include "registers/device_road.h"
#include "registers/register_text.h"

namespace {

TReadReport::TRead readOf(const TPointState &s) { return {s.state, s.exception}; }
TReadReport::TRead readOf(const TIoPanelState::TShownRead &s) { return {s.state, s.exception}; }

// The controller's logic command as the logic page shows it: condition,
// input, output, action and threshold; "off" when it is not in use.
QString logicText(int n, int kind, const QByteArray &bytes) {
    // Bytes that do not decode give "off" just like a command that is not enabled.
    TFrameLogicCmd cmd(n, kind);
    if (!cmd.decode(bytes) || !cmd.enableChecked()) return QStringLiteral("off");
    // An index outside its list, such as -1 for nothing chosen, gives an empty string, which
    // removeAll() below takes out so that no double space is left.
    const auto item = [](const QStringList &items, int i) { return i >= 0 && i < items.size() ? items[i] : QString(); };
    QStringList parts{item(cmd.conditionItems(), cmd.conditionIndex()), cmd.inputText(), QStringLiteral("→"),
                      item(cmd.outputItems(), cmd.outputIndex()), item(cmd.actionItems(), cmd.actionIndex())};
    if (!cmd.thresholdText().isEmpty()) parts << cmd.thresholdText();
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString stateName(TReadState s) {
    switch (s) {
    case TReadState::Fresh: return QStringLiteral("fresh");
    case TReadState::Stale: return QStringLiteral("stale");
    case TReadState::Refused: return QStringLiteral("refused");
    case TReadState::Unanswered: return QStringLiteral("unanswered");
    // NotRead shares the return after the switch, which also serves a value outside the listed
    // states.
    case TReadState::NotRead: break;
    }
    return QStringLiteral("notRead");
}

}  // namespace

// Without `withRows` the device name stays empty along with rows and blocks, because it is taken
// from a grid row. The versions and the address are filled in either way.
TReadReport readReport(TCliSession &session, bool showSecrets, bool withRows, bool withIo) {
    TReadReport r;
    r.kind = processState().productKind();
    r.address = session.options().address;
    const TPointStates &points = session.road().points();
    const TIoPanelState &io = session.io();
    r.softwareVersionRead = readOf(io.headerRead(TIoPanelState::HeaderSoftwareVersion));
    r.hardwareVersionRead = readOf(io.headerRead(TIoPanelState::HeaderHardwareVersion));
    // A version is copied only from a fresh read; otherwise the string stays empty and the read
    // state beside it tells why.
    if (r.softwareVersionRead.fresh()) r.softwareVersion = versionOfLabel(io.softwareVersionText());
    if (r.hardwareVersionRead.fresh()) r.hardwareVersion = versionOfLabel(io.hardwareVersionText());
    if (withRows) {
        for (const TParamGridRow *row : session.grid().existingRows()) {
            TReadReport::TRow out;
            out.name = row->objectName();
            out.captions = row->captions();
            out.read = readOf(points.state(out.name));
            // Masking happens while the report is built, so none of the printed forms can show the
            // password text later.
            const bool mask = !showSecrets && GridCellRules::isSecretRow(out.name);
            for (int e = 0; e < row->editorCount(); ++e) {
                const QString text = row->cellText(e);
                out.values << (mask ? GridCellRules::maskedText(text) : text);
            }
            if (out.name == QLatin1String("cxMultiEditorRowDevname") && out.read.fresh()) r.deviceName = out.values.value(0);
            r.rows << out;
        }
        // Everything outside the grid the read asked for.
        for (const auto &[key, entry] : session.map().FDataDictionary) {
            // Two ids are in play: the read state is looked up by the entry's point id, the bytes
            // by the block id made from the dictionary key.
            const TReadReport::TRead read = readOf(points.state(TPointStates::pointId(*entry)));
            const QString id = TPointStates::blockId(key);
            const TPointState &s = points.state(id);
            // Clock bytes that do not decode give an empty value. The clock is decoded whatever
            // its state, so the printers' check for a fresh read is what keeps an old time out.
            if (key == TRegisterMap::KeyClock) {
                r.blocks << TReadReport::TBlock{id, blockName(*entry), RegisterText::clock(s.value).value_or(QString()), read};
            } else if (id.startsWith(QLatin1String("logic"))) {
                // Logic keys lie four apart, so the key at KeyLogicFirst + 8 gives n = 2; n counts
                // from 0.
                const int n = (key - TRegisterMap::KeyLogicFirst) / 4;
                r.blocks << TReadReport::TBlock{id, blockName(*entry), read.fresh() ? logicText(n, r.kind, s.value) : QString(), read};
            }
        }
    }
    if (!withIo) return r;
    const int count = TProcessState::ioCount(r.kind);
    // Lamps and switches are numbered from 1, and one count for the product kind serves both
    // inputs and outputs.
    for (int n = 1; n <= count; ++n) {
        r.inputs << TReadReport::TPoint{io.lamp(n).caption, io.lamp(n).lit, readOf(io.lamp(n).read)};
        r.outputs << TReadReport::TPoint{io.outputSwitch(n).caption, io.outputSwitch(n).on, readOf(io.outputSwitch(n).read)};
    }
    for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) {
        const TIoPanelState::TIndicator &ind = io.indicator(TIoPanelState::TIndicatorId(id));
        // An inactive indicator gets no entry at all, so it is missing from the JSON too and not
        // shown there as null.
        if (!ind.active) continue;
        r.analog << TReadReport::TAnalog{ind.name, ind.caption, ind.raw, ind.valueText, ind.unit, readOf(ind.read)};
    }
    return r;
}

int terminalWidth(const QString &text) {
    int width = 0;
    // Going through UCS-4 makes a character outside the 16-bit range count once and not as two
    // surrogates. "DI时" comes to 1 + 1 + 2 = 4 columns.
    for (const char32_t c : text.toUcs4()) {
        // East Asian wide and full-width characters take two columns.
        const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
                          (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
                          (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                          (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
        width += wide ? 2 : 1;
    }
    return width;
}

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The caption of the window's version label, in the language chosen, without its colon.
QString labelCaption(const char *resName) {
    // Both the ASCII colon and the full-width one (U+FF1A) are stripped, with the spaces around
    // them, since the label's language decides which is used.
    QString text = resStr(QString::fromLatin1(resName)).trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A))) text = text.chopped(1).trimmed();
    return text;
}

// Analog captions are the meters' and are the same for both inputs of a
// kind: the input's number tells them apart.
QString analogCaption(const TReadReport &r, const TReadReport::TAnalog &a) {
    // The number is the position among the report's entries with the same caption, found by the
    // entry's own name. Two entries captioned "Voltage" become "Voltage 1" and "Voltage 2"; a
    // single one keeps its plain caption. Names must therefore differ within such a group.
    const QString caption = a.caption.isEmpty() ? a.name : a.caption;
    int same = 0, index = 0;
    for (const TReadReport::TAnalog &other : r.analog) {
        if ((other.caption.isEmpty() ? other.name : other.caption) != caption) continue;
        ++same;
        if (other.name == a.name) index = same;
    }
    return same > 1 ? QStringLiteral("%1 %2").arg(caption).arg(index) : caption;
}

}  // namespace

// Works in two passes: all caption and value pairs are collected first, because the column width
// depends on the longest caption among them.
QString reportText(const TReadReport &r) {
    QList<QPair<QString, QString>> lines;
    for (const TReadReport::TRow &row : r.rows) {
        if (!row.read.fresh()) continue;
        for (int e = 0; e < row.values.size(); ++e) {
            // value(e) gives an empty string when a row has fewer captions than cells, and the
            // row's name then stands in.
            const QString caption = row.captions.value(e).trimmed();
            // A row's further cells stand under its first, indented.
            lines.append({caption.isEmpty() ? row.name : (e > 0 ? QStringLiteral("  ") + caption : caption), row.values[e]});
        }
    }
    if (r.softwareVersionRead.fresh() && !r.softwareVersion.isEmpty())
        lines.append({labelCaption("resCptcxLabelMCUVerS"), r.softwareVersion});
    if (r.hardwareVersionRead.fresh() && !r.hardwareVersion.isEmpty())
        lines.append({labelCaption("resCptcxLabelMCUVerH"), r.hardwareVersion});
    for (const TReadReport::TBlock &b : r.blocks)
        if (b.read.fresh()) lines.append({b.caption, b.value});
    // All fresh points of one direction share a single line, as in "DI-1=on DI-2=off"; with no
    // fresh point there is no line.
    const auto pointsLine = [&lines](const QString &caption, const QList<TReadReport::TPoint> &points) {
        QStringList shown;
        for (const TReadReport::TPoint &p : points)
            if (p.read.fresh()) shown << p.name + QLatin1Char('=') + onOff(p.on);
        if (!shown.isEmpty()) lines.append({caption, shown.join(QLatin1Char(' '))});
    };
    pointsLine(QStringLiteral("DI"), r.inputs);
    pointsLine(QStringLiteral("DO"), r.outputs);
    for (const TReadReport::TAnalog &a : r.analog)
        if (a.read.fresh())
            lines.append({analogCaption(r, a), a.value + (a.unit.isEmpty() ? QString() : QLatin1Char(' ') + a.unit)});
    int width = 0;
    // A few captions run long; they do not push every value far to the right,
    // and are never glued to their value.
    constexpr int kMaxColumn = 40;
    for (const auto &l : lines) width = qMin(qMax(width, terminalWidth(l.first)), kMaxColumn);
    QString out;
    for (const auto &l : lines) {
        // Values start two columns after the widest caption. With width 12 a caption of 8 columns
        // gets 6 spaces; one of 46 columns against the cap of 40 would get -4, so it is raised to
        // 2.
        const int pad = qMax(2, width + 2 - terminalWidth(l.first));
        out += l.first + QString(pad, QLatin1Char(' ')) + l.second + QLatin1Char('\n');
    }
    return out;
}

QByteArray reportJson(const TReadReport &r) {
    // A point without a fresh value is null, and its state says why.
    QJsonObject states;
    // Has a side effect: for a point that is not fresh it also files the state under the point's
    // name in `states`. That object is shared by versions, rows, points, meters and blocks, so a
    // name used in two of them would keep only the later state.
    const auto valueOr = [&states](const QString &name, const TReadReport::TRead &read, const QJsonValue &value) {
        if (read.fresh()) return value;
        QJsonObject s{{QStringLiteral("state"), stateName(read.state)}};
        if (read.state == TReadState::Refused) s.insert(QStringLiteral("exception"), read.exception);
        states.insert(name, s);
        return QJsonValue(QJsonValue::Null);
    };
    QJsonObject rows;
    for (const TReadReport::TRow &row : r.rows) {
        // A row with one cell becomes a plain string and a row with several an array, so a reader
        // of the JSON has to expect both.
        const QJsonValue v = row.values.size() == 1 ? QJsonValue(row.values[0]) : QJsonValue(QJsonArray::fromStringList(row.values));
        rows.insert(row.name, valueOr(row.name, row.read, v));
    }
    QJsonObject io;
    for (const TReadReport::TPoint &p : r.inputs) io.insert(p.name, valueOr(p.name, p.read, p.on));
    for (const TReadReport::TPoint &p : r.outputs) io.insert(p.name, valueOr(p.name, p.read, p.on));
    QJsonObject analog;
    for (const TReadReport::TAnalog &a : r.analog)
        analog.insert(a.name, valueOr(a.name, a.read,
                                      QJsonObject{{QStringLiteral("raw"), a.raw}, {QStringLiteral("value"), a.value},
                                                  {QStringLiteral("unit"), a.unit}}));
    QJsonObject blocks;
    for (const TReadReport::TBlock &b : r.blocks) blocks.insert(b.name, valueOr(b.name, b.read, b.value));
    QJsonObject root{
        {QStringLiteral("kind"), r.kind},
        {QStringLiteral("model"), TProcessState::kindName(r.kind)},
        {QStringLiteral("address"), r.address},
        {QStringLiteral("softwareVersion"), valueOr(QStringLiteral("softwareVersion"), r.softwareVersionRead, r.softwareVersion)},
        {QStringLiteral("hardwareVersion"), valueOr(QStringLiteral("hardwareVersion"), r.hardwareVersionRead, r.hardwareVersion)},
    };
    // Empty sections are left out, so a report made without rows or IO has no "rows", "io" or
    // "analog" key.
    if (!r.rows.isEmpty()) root.insert(QStringLiteral("rows"), rows);
    if (!io.isEmpty()) root.insert(QStringLiteral("io"), io);
    if (!analog.isEmpty()) root.insert(QStringLiteral("analog"), analog);
    // Blocks sit at the top level under their own names, beside "kind" and "rows", so a block must
    // not take the name of one of those keys.
    for (const TReadReport::TBlock &b : r.blocks) root.insert(b.name, blocks.value(b.name));
    // Has to come after the last valueOr() call, since each of them may still add a state.
    if (!states.isEmpty()) root.insert(QStringLiteral("states"), states);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// A field is quoted when it holds a comma, a quote or a line break, and quotes inside it are
// doubled: a,"b" becomes "a,""b""". The text is copied first because replace() changes the string
// it is called on.
QString csvField(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Kind, address and versions have no line in this form, and a meter's raw reading appears in JSON
// only. Cells count from 0; blocks, points and meters use cell 0.
QString reportCsv(const TReadReport &r) {
    QString out = QStringLiteral("name,cell,caption,value,unit\n");
    const auto line = [&out](const QString &name, int cell, const QString &caption, const QString &value,
                             const QString &unit) {
        out += QStringList{csvField(name), QString::number(cell), csvField(caption), csvField(value), csvField(unit)}.join(
                   QLatin1Char(',')) +
               QLatin1Char('\n');
    };
    // Only what this read got: a refused or unanswered point has no line.
    for (const TReadReport::TRow &row : r.rows)
        if (row.read.fresh())
            for (int e = 0; e < row.values.size(); ++e) line(row.name, e, row.captions.value(e).trimmed(), row.values[e], {});
    for (const TReadReport::TBlock &b : r.blocks)
        if (b.read.fresh()) line(b.name, 0, b.caption, b.value, {});
    // Points are written as 1 and 0 here, where the text form says on and off and JSON has true
    // and false.
    for (const QList<TReadReport::TPoint> *points : {&r.inputs, &r.outputs})
        for (const TReadReport::TPoint &p : *points)
            if (p.read.fresh()) line(p.name, 0, p.name, p.on ? QStringLiteral("1") : QStringLiteral("0"), {});
    for (const TReadReport::TAnalog &a : r.analog)
        if (a.read.fresh()) line(a.name, 0, analogCaption(r, a), a.value, a.unit);
    return out;
}
