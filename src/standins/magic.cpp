// STAND-IN of magic's casting and out-of-combat spells; see magic.h.
#include "src/standins/magic.h"

#include "src/magic.h"

StandinInventoryCasts Standin_inventory_casts = {};

void Cast_spell_from_inventory(uint16_t member, uint16_t slot) {
    Standin_inventory_casts.count++;
    Standin_inventory_casts.member = member;
    Standin_inventory_casts.slot = slot;
}

StandinSpellCalls Standin_party_spell_calls = {};

void Standin_note_spell_call(StandinSpellCalls& calls, uint16_t strength) {
    calls.count++;
    calls.spell_class = SpellRequest.Class;
    calls.spell = SpellRequest.Number;
    calls.strength = strength;
}

void Standin_party_spell_handler(uint16_t strength) { Standin_note_spell_call(Standin_party_spell_calls, strength); }

StandinCombatCasts Standin_combat_casts{};

void Cast_combat_spell(uint32_t participant) {
    Standin_combat_casts.count++;
    Standin_combat_casts.last = participant;
}
