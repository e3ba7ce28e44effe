#include "cli/read_report.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "cli/cli_session.h"
#include "control/grid_cell_rules.h"
#include "control/profile_diff.h"

TReadReport readReport(TCliSession &session, bool showSecrets, bool withRows, bool withIo) {
    TReadReport r;
    r.kind = processState().productKind();
    r.address = session.options().address;
    const TIoPanelState &io = session.io();
    r.softwareVersion = versionOfLabel(io.softwareVersionText());
    r.hardwareVersion = versionOfLabel(io.hardwareVersionText());
    if (withRows) {
        for (const TParamGridRow *row : session.grid().existingRows()) {
            TReadReport::TRow out;
            out.name = row->objectName();
            out.captions = row->captions();
            const bool mask = !showSecrets && GridCellRules::isSecretRow(out.name);
            for (int e = 0; e < row->editorCount(); ++e) {
                const QString text = row->cellText(e);
                out.values << (mask ? GridCellRules::maskedText(text) : text);
            }
            if (out.name == QLatin1String("cxMultiEditorRowDevname")) r.deviceName = out.values.value(0);
            r.rows << out;
        }
    }
    if (!withIo) return r;
    const int points = TProcessState::ioCount(r.kind);
    for (int n = 1; n <= points; ++n) {
        r.inputs << TReadReport::TPoint{io.lamp(n).caption, io.lamp(n).lit};
        r.outputs << TReadReport::TPoint{io.outputSwitch(n).caption, io.outputSwitch(n).on};
    }
    for (int id = 0; id < TIoPanelState::IndicatorCount; ++id) {
        const TIoPanelState::TIndicator &ind = io.indicator(TIoPanelState::TIndicatorId(id));
        if (!ind.active) continue;
        r.analog << TReadReport::TAnalog{ind.name, ind.caption, ind.raw, ind.valueText, ind.unit};
    }
    return r;
}

namespace {

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

// The caption of the window's version label, in the language chosen, without its colon.
QString labelCaption(const char *resName) {
    QString text = resStr(QString::fromLatin1(resName)).trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A))) text = text.chopped(1).trimmed();
    return text;
}

}  // namespace

QString reportText(const TReadReport &r) {
    QList<QPair<QString, QString>> lines;
    for (const TReadReport::TRow &row : r.rows)
        for (int e = 0; e < row.values.size(); ++e)
            lines.append({row.captions.value(e).trimmed().isEmpty() ? row.name : row.captions.value(e).trimmed(),
                          row.values[e]});
    if (!r.softwareVersion.isEmpty()) lines.append({labelCaption("resCptcxLabelMCUVerS"), r.softwareVersion});
    if (!r.hardwareVersion.isEmpty()) lines.append({labelCaption("resCptcxLabelMCUVerH"), r.hardwareVersion});
    QStringList points;
    for (const TReadReport::TPoint &p : r.inputs) points << p.name + QLatin1Char('=') + onOff(p.on);
    if (!points.isEmpty()) lines.append({QStringLiteral("DI"), points.join(QLatin1Char(' '))});
    points.clear();
    for (const TReadReport::TPoint &p : r.outputs) points << p.name + QLatin1Char('=') + onOff(p.on);
    if (!points.isEmpty()) lines.append({QStringLiteral("DO"), points.join(QLatin1Char(' '))});
    for (const TReadReport::TAnalog &a : r.analog)
        lines.append({a.caption.isEmpty() ? a.name : a.caption, a.value + (a.unit.isEmpty() ? QString() : QLatin1Char(' ') + a.unit)});
    int width = 0;
    // A few captions run long; they do not push every value far to the right.
    for (const auto &l : lines) width = qMin(qMax(width, int(l.first.size())), 36);
    QString out;
    for (const auto &l : lines) out += l.first.leftJustified(width + 2) + l.second + QLatin1Char('\n');
    return out;
}

QByteArray reportJson(const TReadReport &r) {
    QJsonObject rows;
    for (const TReadReport::TRow &row : r.rows) {
        if (row.values.size() == 1) rows.insert(row.name, row.values[0]);
        else rows.insert(row.name, QJsonArray::fromStringList(row.values));
    }
    QJsonObject io;
    for (const TReadReport::TPoint &p : r.inputs) io.insert(p.name, p.on);
    for (const TReadReport::TPoint &p : r.outputs) io.insert(p.name, p.on);
    QJsonObject analog;
    for (const TReadReport::TAnalog &a : r.analog)
        analog.insert(a.name, QJsonObject{{QStringLiteral("raw"), a.raw}, {QStringLiteral("value"), a.value},
                                          {QStringLiteral("unit"), a.unit}});
    QJsonObject root{
        {QStringLiteral("kind"), r.kind},
        {QStringLiteral("model"), TProcessState::kindName(r.kind)},
        {QStringLiteral("address"), r.address},
        {QStringLiteral("softwareVersion"), r.softwareVersion},
        {QStringLiteral("hardwareVersion"), r.hardwareVersion},
    };
    if (!r.rows.isEmpty()) root.insert(QStringLiteral("rows"), rows);
    if (!io.isEmpty()) root.insert(QStringLiteral("io"), io);
    if (!analog.isEmpty()) root.insert(QStringLiteral("analog"), analog);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

QString csvField(const QString &text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString reportCsv(const TReadReport &r) {
    QString out = QStringLiteral("name,cell,caption,value,unit\n");
    const auto line = [&out](const QString &name, int cell, const QString &caption, const QString &value,
                             const QString &unit) {
        out += QStringList{csvField(name), QString::number(cell), csvField(caption), csvField(value), csvField(unit)}.join(
                   QLatin1Char(',')) +
               QLatin1Char('\n');
    };
    for (const TReadReport::TRow &row : r.rows)
        for (int e = 0; e < row.values.size(); ++e) line(row.name, e, row.captions.value(e).trimmed(), row.values[e], {});
    for (const TReadReport::TPoint &p : r.inputs) line(p.name, 0, p.name, p.on ? QStringLiteral("1") : QStringLiteral("0"), {});
    for (const TReadReport::TPoint &p : r.outputs) line(p.name, 0, p.name, p.on ? QStringLiteral("1") : QStringLiteral("0"), {});
    for (const TReadReport::TAnalog &a : r.analog) line(a.name, 0, a.caption, a.value, a.unit);
    return out;
}
