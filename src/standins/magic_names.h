// STAND-IN of the spell names of the spell data, until magic lands. The real
// work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Game address of the name of a spell (class, number 1-30). The stand-in
// answers Standin_spell_name for every spell ("" at the start) and notes the
// last request.
uint32_t Get_spell_name(uint16_t spell_class, uint16_t spell);
extern char Standin_spell_name[32];
struct StandinSpellNameRequests {
    uint32_t count;
    uint16_t spell_class, spell;
};
extern StandinSpellNameRequests Standin_spell_name_requests;
