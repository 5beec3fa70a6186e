// STAND-IN of the equipment count that the put-item action needs, until the
// equipment counts and member refusals land. The real work keeps the name.
#pragma once

#include <cstdint>

// Hands taken by the equipped items: the hand count (item byte 5) of body
// slots 4 and 6, and of slot 3 when the race is 1; empty slots count 0.
uint16_t Count_used_hands(uint32_t character);
