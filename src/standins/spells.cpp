// STAND-IN of the combat spell handlers; see spells.h.
#include "src/standins/spells.h"

StandinSpellCalls Standin_combat_spell_calls = {};

void Standin_combat_spell_handler(uint16_t strength) { Standin_note_spell_call(Standin_combat_spell_calls, strength); }
