#pragma once
#include <QString>
#include <QStringList>

// The fixed lists of a logic-command row, per product kind. Texts that can
// change language are looked up when a list is filled and keep that language.
namespace LogicLists {

// What a condition position means on a product kind.
enum TConditionKind { CondNone, CondFollow, CondThreshold, CondButton, CondUnknown };
TConditionKind conditionKind(int productKind, int position);

QStringList conditionItems(int productKind);  // one empty entry for an unknown kind
QStringList outputItems(int productKind);     // "DO-1".. "DO-4", "DO-8" on eight-channel kinds
QStringList actionItems();                    // "Disconnect", "Close", "Reversal"
// The inputs offered for a condition position; empty for positions the
// product kind does not name.
QStringList inputItems(int productKind, int conditionPosition);
// "temperature", "voltage1", "voltage2", "electricity1", "electricity2" in the
// active language, in list order.
QStringList analogInputItems();
// Input codes of the analog inputs, in list order.
constexpr quint8 AnalogInputCodes[5] = {0x50, 0x58, 0x59, 0x60, 0x61};

}  // namespace LogicLists
