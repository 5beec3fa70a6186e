// STAND-IN of magic's spell casting and of the spells that act outside
// combat, until they land. The real work replaces the bodies and keeps the
// names.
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

// ---- The spells outside combat (healing, curing, light, automap) ----
// Stands in the handler table for every such spell; notes the call with the
// spell of the request.
void Standin_party_spell_handler(uint16_t strength);
struct StandinSpellCalls {
    uint32_t count;
    uint16_t spell_class, spell, strength;
};
extern StandinSpellCalls Standin_party_spell_calls;
// Notes a handler's call with the request's spell (shared with the combat
// spells' stand-in).
void Standin_note_spell_call(StandinSpellCalls& calls, uint16_t strength);

// ---- What combat asks of magic ----
// Casts the participant's stored spell request in combat; the stand-in notes
// the participant.
void Cast_combat_spell(uint32_t participant);
struct StandinCombatCasts {
    uint32_t count;
    uint32_t last;
};
extern StandinCombatCasts Standin_combat_casts;
