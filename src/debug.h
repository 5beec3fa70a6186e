// The game-wide debug words. They last for the program run, are never saved
// with a game, and are 0 at start.
#pragma once

#include <cstdint>

// 1 enables the debug keys (with Alt held); set by the options window's
// hidden word and never cleared.
extern uint16_t DebugMode;
// While 1 the party and magic code skip their limits (no damage, every
// spell at strength 10000 without cost, no hourly poison and exhaustion,
// cursed items may be taken off) and the text display skips its pause.
// Toggled with Alt+F12.
extern uint16_t DebugSwitch;
// Extra information shown by the 2D map, the automap, the combat view and
// the event interpreter: cycled 0, 1, 2 with Alt+F11.
extern uint16_t DebugLevel;
