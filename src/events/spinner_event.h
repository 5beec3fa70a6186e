// The Spinner event (type 5): spins the party's 3D view twice round and
// leaves it facing a direction, byte 1: 0-3, 4 a random one other than the
// party's view direction (drawn on 2D maps too, where nothing else
// happens), above 4 taken modulo 4. Only the camera angle is written, never
// the party's view direction.
//
// Direction d faces the angle ((3 x d) mod 4) x 4096 of the 16384 of a
// turn. The turn runs the way whose distance is the larger: 32 frames of
// 1024 units, then steps of 1024 (the last one shorter) until the plain
// difference of the two angles is 0, at most 175 frames; each frame runs
// the top module's frame hook (which draws the 3D view) and refreshes the
// display. A view that already faces the target does not spin.
#pragma once

#include <cstdint>

constexpr uint16_t SPIN_STEP = 1024;
constexpr uint16_t SPIN_FRAMES = 32;

void Spinner_event();
// The camera angle that view direction d (0-3) faces.
inline uint16_t Direction_angle(uint16_t d) { return uint16_t(((3 * d) & 3) * 4096); }
