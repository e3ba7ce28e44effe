/*
 * Stateless lookups keyed by a row's objectName and, for drop-downs, the editor index as well; an
 * unknown name falls through to not secret and no choices.
 */
#include "control/grid_cell_rules.h"

namespace GridCellRules {

bool isSecretRow(const QString &rowName) {
    static const QStringList secret{
        QStringLiteral("cxMultiEditorRowpassword"),  // "password"
        QStringLiteral("cxMultiEditorRowwifipwd"),   // "AP PWD"
        QStringLiteral("cxMultiEditorRowstapwd"),    // "STA PWD"
        QStringLiteral("cxMultiEditorRowAPNcode"),   // "APN密码"
    };
    return secret.contains(rowName);
}

QString maskedText(const QString &clearText) {
    // One character and thirty characters both give six U+2022 bullets.
    return clearText.isEmpty() ? QString() : QString(6, QChar(0x2022));
}

QStringList cellChoices(const QString &rowName, int editor) {
    if (rowName == QLatin1String("cxMultiEditorRow485Param") && editor == 1)
        return {QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")};
    return {};
}

}  // namespace GridCellRules
