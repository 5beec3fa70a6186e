// STAND-IN of magic's spell casting starts, until they land. The real work
// replaces the bodies and keeps the names.
#pragma once

#include <cstdint>

// ---- What the item menu asks of magic ----
// Member 1-6 casts the spell of the item in slot 1-33 outside combat; the
// stand-in notes the call.
void Cast_spell_from_inventory(uint16_t member, uint16_t slot);
struct StandinInventoryCasts {
    uint32_t count;
    uint16_t member, slot;
};
extern StandinInventoryCasts Standin_inventory_casts;

// ---- What combat asks of magic ----
// Casts the participant's stored spell request in combat; the stand-in notes
// the participant.
void Cast_combat_spell(uint32_t participant);
struct StandinCombatCasts {
    uint32_t count;
    uint32_t last;
};
extern StandinCombatCasts Standin_combat_casts;
