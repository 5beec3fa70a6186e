// STAND-IN of the combat spell handlers, until they land. The real handlers
// take this one's places in the spell handler table.
#pragma once

#include <cstdint>

#include "src/standins/magic.h"

// Stands in the handler table for every combat spell; notes the call with
// the spell of the request.
void Standin_combat_spell_handler(uint16_t strength);
extern StandinSpellCalls Standin_combat_spell_calls;
