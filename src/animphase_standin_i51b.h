// STAND-IN of the animation phases' advance; the real work keeps the name.
#pragma once

#include <cstdint>

// Advances the shared animation phases by one step; the stand-in counts.
void Update_animation_phases();
extern uint32_t Standin_animation_phase_steps;
