// Screen transitions: the one entry through which events and scripts change
// the whole screen at once, by number.
//
// ScreenTransition (the kind, unsigned 16 bits):
//   0 Update_display     one ordinary frame
//   1 Wipe_display       the back buffer onto the screen from the top down
//                        (0, 0, screen width, screen height)
//   2 Fade_to_black      3 Fade_to_white
//   4 Fade_from_black    5 Fade_from_white
//   6 and above          nothing
#pragma once

#include <cstdint>

constexpr uint16_t SCREEN_TRANSITION_COUNT = 6;

// Performs the transition and returns when it is complete.
void Show_screen_transition(uint16_t kind);
