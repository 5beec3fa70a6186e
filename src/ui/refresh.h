// The display refresh and the loops built on it: the frame of animation and
// wait loops, the modal wait on an object, the waits for the mouse button
// and for a key or click, and the four palette fades.
//
// The refresh copies only what changed. S is the screen pixel map (the
// current screen record's map), L the current layer's display list; a listed
// map "lies on S" when it is valid, virtual and S is its base. OPM flag bit
// 16 is the refresh's own repeat bit: a map copied at one refresh is copied
// once more at the next, so both pages of a two-page screen get it.
#pragma once

#include <cstdint>

constexpr uint32_t OPM_FLAG_REPEAT = 0x10000;
// Ticks of the pause that marks new entries on the error stack.
constexpr int UI_ERROR_PAUSE_TICKS = 20;

extern uint16_t Error_count_seen;

void Wait_for_object(uint16_t handle);
void Wait_for_button_release();
void Wait_for_key_or_click();
void Fade_to_black();
void Fade_to_white();
void Fade_from_black();
void Fade_from_white();

// The game's per-frame sound update, the refresh's last step (the game
// shell owns it; until it lands this does nothing).
void Update_sound();
