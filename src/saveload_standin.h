// The saved-game loader's restoring flag: 1 from a successful load until the
// game run has entered the loaded game's map. The map entry, the NPC runtime,
// the party loader and the sound module keep the restored state while it is
// set.
//
// A stand-in with the real name until the saved-game code lands: nothing sets
// it but tests.
#pragma once

#include <cstdint>

extern uint16_t Restoring_flag;
