// STAND-IN of the animation phases; see animphase_standin.h.
#include "animphase_standin.h"

uint32_t Standin_animation_phase_inits = 0;

void Init_animation_phases() {
    Standin_animation_phase_inits++;
}
