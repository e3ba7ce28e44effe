#pragma once
#include <QString>
#include <QStringList>

// What a parameter-grid cell offers and how it is shown on screen. Rows are
// named by their objectName, which stays when the captions change language.
namespace GridCellRules {

// Rows that hold a password: shown masked until the operator asks to see
// them. The grid still holds, writes and reads them in clear, as the
// controller's registers do.
bool isSecretRow(const QString &rowName);

// The screen text of a secret value: a fixed run of dots whatever its length,
// so the mask does not tell the length away; nothing for an empty value.
QString maskedText(const QString &clearText);

// The entries a cell's drop-down offers; empty for a plain text cell. The
// parity cell of the serial settings offers "NONE", "ODD" and "EVEN"; the
// controller also takes "MARK" and "SPACE", which are accepted when typed.
QStringList cellChoices(const QString &rowName, int editor);

}  // namespace GridCellRules
