// STAND-IN of the place actions (resting, inns, shops), until they land. The
// real work replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Lets the party rest with the rest value (0 from the map pop-up menu). The
// stand-in notes the call in Standin_i55b_events, beside the event calls,
// so tests see one order.
void Start_rest(uint16_t value);
