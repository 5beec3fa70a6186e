// STAND-IN of the party services that are not built yet: the level-up check
// and the change of the active member. The real work replaces the bodies and
// keeps the names. The members' handles are in party.h, the flag arrays in
// bit_arrays.h (included here for the callers of the earlier stand-in).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/bit_arrays.h"
#include "src/party.h"

// The party's level-up check, run by Set_experience. The stand-in only
// counts its calls.
void Check_party_level_up();
extern uint32_t Standin_level_up_checks;

// Asks for member m to become the active member; 1 when it did. The stand-in
// notes the call and makes m active.
uint16_t Activate_party_member(uint16_t member);
struct StandinActivations {
    uint32_t calls;
    uint16_t last;
};
extern StandinActivations Standin_activations;
