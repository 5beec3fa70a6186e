// The small arithmetic of combat effects: random integers on the game's
// rand (the number of draws per call is part of each routine's behaviour),
// percentage interpolation, an evenly accelerated position, the per-update
// step of a straight flight, and the wait that lets the combat screen run
// while an effect plays. Integers are signed 32-bit; divisions truncate
// toward zero. An update is one COMOB update step (Update_COMOBs).
#pragma once

#include <cstdint>

// min + (one draw modulo max - min + 1); min after its draw when max < min.
int32_t Random_in_range(int32_t min, int32_t max);
// A first draw below 16384 chooses the first range, else the second; a
// second draw then picks in it as Random_in_range does. Two draws.
int32_t Random_in_two_ranges(int32_t min1, int32_t max1, int32_t min2, int32_t max2);
// from + percent x (to - from) / 100.
int32_t Interpolate_percent(int32_t percent, int32_t from, int32_t to);
// The position after `elapsed` updates of an evenly accelerated move from
// rest (each update advances by the previous update's speed); `to` for a
// total of 0.
int32_t Get_accelerated_position(int32_t from, int32_t to, int32_t total, int32_t elapsed);
// The number of updates of a flight at `speed` units per update and the
// step per update on each axis (each out pointer may be null); 0 updates and
// zero steps for coincident points, speed 0 or a flight shorter than a step.
int32_t Get_movement_vector(int32_t x1, int32_t y1, int32_t z1, int32_t x2, int32_t y2, int32_t z2,
                            int32_t* dx, int32_t* dy, int32_t* dz, int32_t speed);
// One combat frame of a spell's own loop (Update_display): the combat ticks
// it ran (0-15), or -1 when the frame did not reach an animated combat
// screen (the view not animated, or another module on top of the combat
// screen), which ends the loop as it ends Wait_combat_ticks.
int32_t Run_spell_frame();
// Runs display frames until the combat screen has performed `updates` COMOB
// updates; at least one frame. Also returns after a frame that did not
// reach the animated combat screen.
void Wait_combat_ticks(int32_t updates);
