// Class 2 spells 8 to 10: a pulsing halo that closes onto a monster (which
// shows three grey silhouettes meanwhile) or opens around a party member;
// a member gets condition 8, a monster a lower strategy threshold.
#pragma once

#include <cstdint>

void Spell_2_8_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
