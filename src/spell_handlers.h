// The handler entries of the combat spells, one per slot of
// SpellHandlerTable (src/magic.cpp) that holds a combat spell: class 0
// spells 1, 4-8, 10-15 and 20; class 1 spells 4, 6, 9 and 10; class 2
// spells 1-6 and 8-10; class 3 spells 1-15; class 5 spells 1-4. The table
// is the game's, so the game declares the entries it holds; the combat
// spell handlers (spells/) define them. Each takes the strength (1-100) and
// reads the rest from SpellRequest; its shape is given in
// spells/spell_frame.h.
#pragma once

#include <cstdint>

void Cast_spell_0_1(uint16_t strength);
void Cast_spell_0_4(uint16_t strength);
void Cast_spell_0_5(uint16_t strength);
void Cast_spell_0_6(uint16_t strength);
void Cast_spell_0_7(uint16_t strength);
void Cast_spell_0_8(uint16_t strength);
void Cast_spell_0_10(uint16_t strength);
void Cast_spell_0_11(uint16_t strength);
void Cast_spell_0_12(uint16_t strength);
void Cast_spell_0_13(uint16_t strength);
void Cast_spell_0_14(uint16_t strength);
void Cast_spell_0_15(uint16_t strength);
void Cast_spell_0_20(uint16_t strength);
void Cast_spell_1_4(uint16_t strength);
void Cast_spell_1_6(uint16_t strength);
void Cast_spell_1_9(uint16_t strength);
void Cast_spell_1_10(uint16_t strength);
void Cast_spell_2_1(uint16_t strength);
void Cast_spell_2_2(uint16_t strength);
void Cast_spell_2_3(uint16_t strength);
void Cast_spell_2_4(uint16_t strength);
void Cast_spell_2_5(uint16_t strength);
void Cast_spell_2_6(uint16_t strength);
void Cast_spell_2_8(uint16_t strength);
void Cast_spell_2_9(uint16_t strength);
void Cast_spell_2_10(uint16_t strength);
void Cast_spell_3_1(uint16_t strength);
void Cast_spell_3_2(uint16_t strength);
void Cast_spell_3_3(uint16_t strength);
void Cast_spell_3_4(uint16_t strength);
void Cast_spell_3_5(uint16_t strength);
void Cast_spell_3_6(uint16_t strength);
void Cast_spell_3_7(uint16_t strength);
void Cast_spell_3_8(uint16_t strength);
void Cast_spell_3_9(uint16_t strength);
void Cast_spell_3_10(uint16_t strength);
void Cast_spell_3_11(uint16_t strength);
void Cast_spell_3_12(uint16_t strength);
void Cast_spell_3_13(uint16_t strength);
void Cast_spell_3_14(uint16_t strength);
void Cast_spell_3_15(uint16_t strength);
void Cast_spell_5_1(uint16_t strength);
void Cast_spell_5_2(uint16_t strength);
void Cast_spell_5_3(uint16_t strength);
void Cast_spell_5_4(uint16_t strength);
