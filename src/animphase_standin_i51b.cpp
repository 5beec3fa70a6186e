// STAND-IN of the animation phases' advance, until the game shell's own
// work lands; it counts calls (animphase_standin_i51b.h).
#include "src/animphase_standin_i51b.h"

uint32_t Standin_animation_phase_steps = 0;

void Update_animation_phases() {
    Standin_animation_phase_steps++;
}
