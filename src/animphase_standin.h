// STAND-IN of the animation phases, until the game shell's own work lands.
// The real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Sets the animation phases back to their start; the stand-in counts calls.
void Init_animation_phases();
extern uint32_t Standin_animation_phase_inits;
