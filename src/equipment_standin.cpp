// STAND-IN of the equipment count; see equipment_standin.h.
#include "equipment_standin.h"

#include "src/item_claims.h"

namespace {
// Adds up the hands taken by a character's equipped items; a character that cannot be claimed
// counts 0.
constexpr uint16_t kHandSlots[] = {4, 6, 3};
}  // namespace

uint16_t Count_used_hands(uint32_t character) {
    item_claims::Character c(character);
    if (!c) return 0;
    uint16_t hands = 0;
    for (const uint16_t s : kHandSlots) {
        // With one hand in slot 4 and two in slot 3, race 1 gives 3, any other race 1.
        if (s == 3 && c->race != 1) continue;
        item_claims::Item item(c.slot(s));
        if (item) hands = uint16_t(hands + item->hands);
    }
    return hands;
}
