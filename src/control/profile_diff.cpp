/*
 * Saves the grid's parameters as a profile and compares a profile file with the grid.
 * loadProfileDiff reads and parses the file, then diffProfile matches its rows to grid rows by
 * start address and lists those that differ. Each listed row is tested by checkProfileRow, and the
 * result decides whether it starts ticked. A problem with the whole file sets refusal and ends the
 * comparison, while a problem with single rows adds messages and lets the others through.
 */
#include "control/profile_diff.h"

#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QLocale>

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "control/grid_cell_rules.h"
#include "control/profile_row_rules.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"

bool isGuardedProfileRow(const QString &rowName) {
    // A role added later counts as guarded unless it is Ordinary.
    return ProfileRowRules::role(rowName) != ProfileRowRules::TRole::Ordinary;
}

TParamProfile profileFromGrid(const TParamGridModel &grid, int productKind, const TAnalogOptions &analog,
                              const QString &softwareVersion, const QString &hardwareVersion, bool includeSecrets) {
    TParamProfile p;
    p.productKind = productKind;
    p.analog = analog;
    p.softwareVersion = softwareVersion;
    p.hardwareVersion = hardwareVersion;
    p.secretsIncluded = includeSecrets;
    for (const TParamGridRow *row : grid.existingRows()) {
        if (!includeSecrets && GridCellRules::isSecretRow(row->objectName())) continue;
        bool read = true;
        // One cell without a value is enough to leave the whole row out, so the profile holds no
        // half-read rows.
        for (int e = 0; e < row->editorCount(); ++e) read = read && row->cellValue(e).has_value();
        if (!read) continue;
        p.rows.append({row->binding()->StartAddr, row->objectName(), row->cellTexts()});
    }
    return p;
}

QString versionOfLabel(const QString &labelText) {
    // Without a colon lastIndexOf gives -1 and the whole text is taken. "Version: V1.2" gives
    // "V1.2"; a text that does not start with a capital V gives an empty string.
    const qsizetype colon = labelText.lastIndexOf(QLatin1Char(':'));
    const QString version = labelText.mid(colon + 1).trimmed();
    return version.startsWith(QLatin1Char('V')) ? version : QString();
}

TEncodeResult encodeProfileRow(const TDataBind &binding, quint8 devId, const QStringList &values) {
    TWriteTarget target;
    target.DevId = devId;
    target.FunCodeW = binding.FunCodeW;
    target.StartAddr = binding.StartAddr;
    target.Len = binding.Len;
    target.DataType = binding.DataType;
    TCellValues cells;
    for (const QString &v : values) cells.append(v);
    // The encoder tests the edited cell only; a profile row is tested cell by
    // cell, so a calibration offset above 65535 is refused like its slope.
    TEncodeResult first;
    for (int e = 0; e < cells.size(); ++e) {
        // All cells are passed each time and e names the one treated as edited.
        TEncodeResult r = encodeGridWrite(target, cells, e);
        if (!r.ok()) return r;
        // The caller gets the result for cell 0; the later passes serve only as tests.
        if (e == 0) first = r;
    }
    return first;
}

QString profileRefusalReason(const TEncodeResult &result) {
    const QString warning = result.warning();
    // A failure without a warning text still needs a reason, because checkProfileRow's callers
    // take an empty string as acceptance.
    return warning.isEmpty() ? resStr(QStringLiteral("resProfileNoValue")) : warning;
}

QString checkProfileRow(const QString &rowName, const TDataBind &binding, quint8 devId, const QStringList &values,
                        QByteArray *frame) {
    // The row's own range rules come first, so their reason is shown even if the encoder would
    // refuse the values too.
    if (QString refusal = ProfileRowRules::rangeRefusal(rowName, binding, values); !refusal.isEmpty())
        return refusal;
    const TEncodeResult encoded = encodeProfileRow(binding, devId, values);
    if (!encoded.ok()) return profileRefusalReason(encoded);
    // The caller's frame is written only on acceptance and keeps its old content after a refusal.
    if (frame) *frame = encoded.Frame;
    return {};
}

QString profileRowCaption(const TParamGridRow *row) {
    if (!row) return {};
    const QString caption = row->caption(0).trimmed();
    return caption.isEmpty() ? row->objectName() : caption;
}

namespace {

// Rows of a file left out for one reason: each named while they are few, one
// summary line for a file of thousands.
void reportRows(QStringList &messages, const QList<int> &addresses, const char *oneKey, const char *manyKey) {
    constexpr int kNamedRows = 5;
    const auto name = [](int a) { return a < 0 ? QStringLiteral("?") : QString::number(a); };
    // Five rows give five messages; six give a single one with the count and the first address.
    if (addresses.size() <= kNamedRows) {
        for (int a : addresses) messages.append(resStr(QLatin1String(oneKey)).arg(name(a)));
        return;
    }
    messages.append(resStr(QLatin1String(manyKey)).arg(QLocale().toString(addresses.size()), name(addresses.first())));
}

}  // namespace

TProfileDiff diffProfile(const TParamProfile &profile, const TParamGridModel &grid, int productKind) {
    TProfileDiff diff;
    if (profile.productKind != productKind) {
        const QString theirs = TProcessState::kindName(profile.productKind);
        diff.refusal = resStr(QStringLiteral("resProfileOtherKind"))
                           .arg(theirs.isEmpty() ? QString::number(profile.productKind) : theirs,
                                TProcessState::kindName(productKind));
        return diff;
    }
    QHash<quint16, TParamGridRow *> rows;
    // If two grid rows share a start address, the later one replaces the earlier and is the one
    // compared.
    for (TParamGridRow *r : grid.existingRows()) rows.insert(r->binding()->StartAddr, r);
    QList<int> unknown, bad;
    for (const TProfileRow &fileRow : profile.rows) {
        TParamGridRow *row = rows.value(fileRow.address);
        if (!row) {
            unknown.append(fileRow.address);
            continue;
        }
        // The number of values must match the number of cells before the row is compared or
        // encoded.
        if (fileRow.values.size() != row->editorCount()) {
            bad.append(fileRow.address);
            continue;
        }
        TProfileDiffEntry e;
        e.row = row;
        e.rowName = row->objectName();
        e.address = fileRow.address;
        e.file = fileRow.values;
        bool read = true;
        for (int i = 0; i < row->editorCount(); ++i) read = read && row->cellValue(i).has_value();
        if (read) e.controller = row->cellTexts();
        // The comparison is by text, so "25.5" and "25.50" count as different. A row not fully
        // read is listed even if it might be equal, with its controller texts left empty.
        if (read && e.controller == e.file) continue;
        e.guarded = isGuardedProfileRow(e.rowName);
        // No frame pointer is passed, so the frame encoded with device id 1 is dropped and only
        // the reason is kept.
        e.reason = checkProfileRow(e.rowName, *row->binding(), 1, e.file);
        // This must be settled before the reason for a guarded row is filled in below, or that row
        // would count as refused. A row that is both guarded and refused keeps its refusal reason.
        e.refused = !e.reason.isEmpty();
        if (e.refused)
            diff.messages.append(resStr(QStringLiteral("resProfileRefused"))
                                     .arg(profileRowCaption(row), e.file.join(QStringLiteral(" / ")), e.reason));
        else if (e.guarded)
            e.reason = ProfileRowRules::untickedReason(e.rowName);
        // Only a row that is neither guarded nor refused starts ticked.
        e.ticked = !e.guarded && !e.refused;
        diff.entries.append(e);
    }
    reportRows(diff.messages, unknown, "resProfileUnknownRow", "resProfileUnknownRows");
    reportRows(diff.messages, bad, "resProfileBadRow", "resProfileBadRows");
    return diff;
}

TProfileDiff loadProfileDiff(const QString &path, const TParamGridModel &grid, int productKind) {
    TProfileDiff diff;
    if (productKind == TProcessState::KindNone) {
        diff.refusal = resStr(QStringLiteral("resProfileNoKind"));
        return diff;
    }
    const TProfileFileBytes file = readProfileFile(path);
    if (!file.bytes) {
        diff.refusal = file.refusal;
        return diff;
    }
    const QByteArray &bytes = *file.bytes;
    const QString name = QFileInfo(path).fileName();
    QJsonParseError error{};
    // This first parse serves only to find a syntax error and its offset. Well-formed JSON that
    // holds no profile gets a different refusal from profileFromJson's result below.
    QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        // Cut short (a copy that stopped) or damaged: say where.
        diff.refusal = resStr(QStringLiteral("resProfileDamaged"))
                           .arg(name, QString::number(error.offset), QString::number(bytes.size()));
        return diff;
    }
    const TProfileReadResult read = profileFromJson(bytes);
    if (!read.profile) {
        diff.refusal = resStr(QStringLiteral("resProfileNotProfile")).arg(name);
        return diff;
    }
    // The assignment replaces the whole diff, so rows found bad while reading the file are
    // reported after it; added earlier, their messages would be lost.
    diff = diffProfile(*read.profile, grid, productKind);
    if (!diff.refusal.isEmpty()) return diff;
    reportRows(diff.messages, read.badRows, "resProfileBadRow", "resProfileBadRows");
    return diff;
}
