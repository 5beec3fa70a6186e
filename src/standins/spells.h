// STAND-IN of the combat spell handlers, until they land. The real handlers
// take this one's places in the spell handler table.
#pragma once

#include <cstdint>

// Stands in the handler table for every combat spell; notes the call with
// the spell of the request and the strength.
void Standin_combat_spell_handler(uint16_t strength);
struct StandinSpellCalls {
    uint32_t count;
    uint16_t spell_class, spell, strength;
};
extern StandinSpellCalls Standin_combat_spell_calls;
