// STAND-IN of the combat spell handlers; see spells.h.
#include "src/standins/spells.h"

#include "src/magic.h"

StandinSpellCalls Standin_combat_spell_calls = {};

void Standin_combat_spell_handler(uint16_t strength) {
    StandinSpellCalls& calls = Standin_combat_spell_calls;
    calls.count++;
    calls.spell_class = SpellRequest.Class;
    calls.spell = SpellRequest.Number;
    calls.strength = strength;
}
