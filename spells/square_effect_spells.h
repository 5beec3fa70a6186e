// The spells that lay traps on battlefield squares and those that take a
// square's effect away.
//
// A trap lives in its square (Set_square_effect, src/combat/combat.h): the
// routine id of its trigger, the strength as cast (the effect word) and its
// marker, the COMOB on the ground that owns combat graphics 29. Once a
// round the combat's square-effect step calls the trigger with whoever
// stands on the square; the trigger clears the square when it has fired. A
// trigger that gives up before that (graphics not loadable, a full pool)
// leaves the trap armed for the next round.
//
//   0/14   missile, sparks and marker; the trigger strikes up out of the
//          ground (square_trap.cpp)
//   3/7-8  circling glints and marker; the trigger flashes two rings and
//          throws a monster up (flash_trap.cpp)
//   3/9-10 the same laying, quieter; the trigger raises sparks over a
//          shimmering victim (spark_trap.cpp)
//   0/15, 3/15  a shimmer over the square, then its effect is cleared; 3/15
//          without a sound (square_effect_removal.cpp)
//
// Every laying and removal reads only the column, row and strength, so it
// serves target kind 4, which passes empty squares with participant 0.
#pragma once

#include <cstdint>

void Spell_0_14_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Trigger_spell_0_14_square_effect(uint32_t victim, uint16_t word, uint32_t marker);
void Spell_0_15_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_3_7_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Trigger_spell_3_7_square_effect(uint32_t victim, uint16_t word, uint32_t marker);
void Spell_3_9_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Trigger_spell_3_9_square_effect(uint32_t victim, uint16_t word, uint32_t marker);
void Spell_3_15_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);

// ---- Shared by the traps ----------------------------------------------------------

constexpr uint16_t TRAP_MARKER_GRAPHICS = 29;

// The marker at the square's position (X, 0, Z): size 150, draw mode 0,
// owning `graphics` (combat graphics 29). 0 when no COMOB is free (the
// pool's entry is dropped; the graphics stay the caller's).
uint32_t Add_trap_marker(int32_t x, int32_t z, uint32_t graphics);

// The laying of class 3 spells 7 to 10: N circling glints that shed sparks
// over the square, the marker, and the trap with `trigger` (a routine id).
// The flash trap plays 242 before its load of graphics 29 and 243 for every
// glint; the spark trap plays 242 once the load has worked.
void Lay_glint_trap(uint16_t column, uint16_t row, uint16_t strength, uint32_t trigger, bool flash_sounds);

// The damage of factor k at passed strength r: k x r / 100 when k x r is
// above 199, else 1.
uint16_t Trap_damage(uint16_t factor, uint16_t passed);
