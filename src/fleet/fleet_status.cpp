/*
 * Reads shown values out of a controller's raw answer bytes, and ages all five blocks together
 * when their readings can no longer be relied on.
 */
#include "fleet/fleet_status.h"

#include "registers/register_text.h"

namespace {

template <typename F>
void eachBlock(TFleetStatus &s, F f) {
    for (TPointState *p : {&s.inputs, &s.outputs, &s.temperatures, &s.voltages, &s.currents}) f(*p);
}

}  // namespace

// Also 0 without a value, so check hasValue() first. With 4 points the mask is 0x0F: 0xF5 gives
// 0x05.
quint8 TFleetStatus::bits(const TPointState &block) const {
    if (!block.hasValue() || block.value.isEmpty()) return 0;
    // A controller answers whole bytes; the points beyond its own are not its.
    return quint8(block.value[0]) & quint8((1u << points) - 1);
}

TFleetStatus::TPair TFleetStatus::pair(const TPointState &block) {
    if (!block.hasValue()) return {};
    return {RegisterText::word(block.value, 0).value_or(0), RegisterText::word(block.value, 2).value_or(0)};
}

void TFleetStatus::loseReadings() {
    eachBlock(*this, [](TPointState &p) {
        if (p.state == TReadState::Fresh) p.state = TReadState::Stale;
        else if (p.state == TReadState::NotRead) p.state = TReadState::Unanswered;
    });
}

// Unlike loseReadings(), leaves unread blocks as NotRead; true only if something was Fresh, so a
// repeated call returns false.
bool TFleetStatus::doubtReadings() {
    bool any = false;
    eachBlock(*this, [&any](TPointState &p) {
        if (p.state != TReadState::Fresh) return;
        p.state = TReadState::Stale;
        any = true;
    });
    return any;
}
