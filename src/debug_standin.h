// STAND-IN of the debug words, until the debug tools land. The real work
// keeps the name.
#pragma once

#include <cstdint>

// While 1 the party and magic code skip their limits: party members know
// every spell at strength 10000, take no damage, and so on. 0 at start.
extern uint16_t DebugSwitch;
