/*
 * Chooses the texts a logic-command row offers from the product kind and, for inputs, the
 * condition position. conditionKind gives a position its meaning and inputItems picks its list
 * from that, so the order in conditionItems must match the positions tested in conditionKind.
 */
#include "control/logic_lists.h"

#include "base/process_state.h"
#include "base/resource_strings.h"

namespace LogicLists {

namespace {
bool eightChannel(int kind) { return kind == TProcessState::KindTR8LW || kind == TProcessState::KindTR8LC; }
bool fourChannel(int kind) { return TProcessState::isAnalogKind(kind); }

QStringList numbered(const QString &pattern, int count) {
    QStringList items;
    for (int i = 1; i <= count; ++i) items << pattern.arg(i);
    return items;
}

QStringList buttons(int count) {
    QStringList items;
    for (int i = 1; i <= count; ++i) items << resStr(QStringLiteral("resFrameInptButton%1").arg(i));
    return items;
}
}  // namespace

TConditionKind conditionKind(int kind, int position) {
    // The kind is tested before the position, so an unknown kind gives CondUnknown even for
    // position -1.
    if (!eightChannel(kind) && !fourChannel(kind)) return CondUnknown;
    if (position < 0) return CondNone;
    if (position == 0 || position == 1) return CondFollow;
    if (eightChannel(kind)) return position == 2 ? CondButton : CondUnknown;
    if (position == 2 || position == 3) return CondThreshold;
    return position == 4 ? CondButton : CondUnknown;
}

QStringList conditionItems(int kind) {
    const auto item = [](int i) { return resStr(QStringLiteral("resFrameConditionItems%1").arg(i)); };
    // Item 4 stands at position 2 here, which conditionKind reads as CondButton; on four-channel
    // kinds the same text stands at position 4.
    if (eightChannel(kind)) return {item(0), item(1), item(4)};
    if (fourChannel(kind)) return {item(0), item(1), item(2), item(3), item(4)};
    return {QString()};
}

// Any kind that is not eight-channel gets four outputs, an unknown one included.
QStringList outputItems(int kind) { return numbered(QStringLiteral("DO-%1"), eightChannel(kind) ? 8 : 4); }

QStringList actionItems() {
    return {resStr(QStringLiteral("resFrameOutputaction1")), resStr(QStringLiteral("resFrameOutputaction2")),
            resStr(QStringLiteral("resFrameOutputaction3"))};
}

QStringList analogInputItems() {
    QStringList items;
    // Entry i belongs to AnalogInputCodes[i], so both must change together.
    for (int i = 0; i < 5; ++i) items << resStr(QStringLiteral("resFrameInputItems%1").arg(i));
    return items;
}

QStringList inputItems(int kind, int position) {
    const int channels = eightChannel(kind) ? 8 : 4;
    switch (conditionKind(kind, position)) {
    case CondFollow: return numbered(QStringLiteral("DI-%1"), channels);
    case CondButton: return buttons(channels);
    case CondThreshold: return analogInputItems();
    // CondNone and CondUnknown both end here with an empty list.
    default: return {};
    }
}

}  // namespace LogicLists
