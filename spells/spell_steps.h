// Small steps the combat spells' own routines share: a behaviour attached
// with its state record, the ticks of the last combat frame, and one frame.
#pragma once

#include <cstdint>

#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/ui/ui_services.h"

// The behaviour's state record, or null when no entry could be had (the
// pool's error entry is left for the caller).
template <typename State>
State* Attach_behaviour(uint32_t comob, uint32_t second, BehaviourHandler* handler) {
    const uint32_t entry = Add_behaviour(comob, second, Game_RoutineId(handler));
    return entry ? Behaviour_state<State>(entry) : nullptr;
}

// The combat ticks that the last combat frame ran (at most 15).
inline int32_t Combat_ticks_of_frame() { return Combat_steps_this_frame; }

// One combat frame.
inline void Run_one_frame() { Update_display(); }
