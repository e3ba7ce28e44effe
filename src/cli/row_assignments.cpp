/*
 * Turns NAME=VALUE words into profile rows by looking each name up in the grid. The first bad word
 * stops the work, and the rows before it are already in the profile, so the profile is complete
 * only on true. Values stay text: only their number is checked here.
 */
#include "cli/row_assignments.h"

#include "base/process_state.h"
#include "base/resource_strings.h"
#include "registers/data_bind.h"
#include "registers/param_grid.h"

TParamGridRow *rowByName(const TParamGridModel &grid, const QString &name) {
    static const QString prefix = QStringLiteral("cxMultiEditorRow");
    for (TParamGridRow *row : grid.existingRows()) {
        const QString full = row->objectName();
        // The first row that matches wins, by full name or by the part after the prefix; null
        // means no match.
        if (full.compare(name, Qt::CaseInsensitive) == 0) return row;
        if (full.startsWith(prefix) && full.mid(prefix.size()).compare(name, Qt::CaseInsensitive) == 0) return row;
    }
    return nullptr;
}

bool assignmentsToProfile(const QStringList &words, const TParamGridModel &grid, int kind, TParamProfile &profile,
                          QString *error) {
    profile.productKind = kind;
    for (const QString &word : words) {
        // The first equals sign splits the word, so A=b=c gives A the value b=c. No sign (-1) and
        // an empty name (0) both fail.
        const qsizetype eq = word.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            *error = QStringLiteral("\"%1\" is no NAME=VALUE").arg(word);
            return false;
        }
        const QString name = word.left(eq).trimmed();
        TParamGridRow *row = rowByName(grid, name);
        if (!row) {
            *error = resStr(QStringLiteral("resCliUnknownRow")).arg(name, TProcessState::kindName(kind));
            return false;
        }
        const QString value = word.mid(eq + 1);
        // A row of one cell keeps commas as part of its value. Otherwise empty parts count too:
        // "1,,3" is three values.
        const QStringList values = row->editorCount() == 1 ? QStringList{value} : value.split(QLatin1Char(','));
        if (values.size() != row->editorCount()) {
            *error = QStringLiteral("%1 takes %2 values separated by commas").arg(row->objectName()).arg(row->editorCount());
            return false;
        }
        profile.rows.append({row->binding()->StartAddr, row->objectName(), values});
    }
    return true;
}
