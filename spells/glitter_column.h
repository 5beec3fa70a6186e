// Class 0 spells 6 to 8: glitter builds up over each target from its feet to
// its head (on a monster only where its picture is), a glow pulses on it, a
// monster gets a bluish copy laid over it, the glitter bursts off, and the
// target gets temporary effect slot 1 and damage. Number 6 treats one target
// after another; 7 and 8 collect their targets and rain sparks meanwhile.
#pragma once

#include <cstdint>

void Spell_0_6_on_target(uint32_t participant, uint16_t column, uint16_t row, uint16_t strength);
void Spell_0_7_on_collected(uint16_t strength);
void Spell_0_8_on_collected(uint16_t strength);

// The glitter particles of the target being treated (one list for all).
constexpr uint16_t GLITTER_PARTICLES_MAX = 400;
extern uint32_t Glitter_particles[GLITTER_PARTICLES_MAX];
extern uint16_t Glitter_particle_count;
