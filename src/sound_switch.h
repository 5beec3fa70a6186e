// Whether the game runs with sound, as the game shell's start-up decides it
// from its "nosound" option. The SYSTEM library starts its own 60 Hz timer
// only for a game without sound (the sound library's timer runs otherwise).
//
// A stand-in until the game shell lands: the platform never passes
// "nosound", so the switch starts on; tests turn it off.
#pragma once

#include <cstdint>

extern uint16_t Sound_switch;
// 1 with sound, 0 without.
int Sound_is_on();
