// Small steps the combat spells' own routines share: the ticks of the last
// combat frame, and one frame. (Behaviours are attached with
// Attach_behaviour, src/combat/behaviours.h.)
#pragma once

#include <cstdint>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/ui/ui_services.h"

// The combat ticks that the last combat frame ran (at most 15).
inline int32_t Combat_ticks_of_frame() { return Combat_steps_this_frame; }

// One combat frame.
inline void Run_one_frame() { Update_display(); }
