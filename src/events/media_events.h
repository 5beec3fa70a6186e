// Events that start something outside the chain and let it go on: Sound
// (17), Wipe (23), Play animation (24) and Do script (29). Like every handler
// they work on the top event context's block copy; none touches the next
// field or the result bit, and only Do script may stop the chain.
#pragma once

#include <cstdint>

// SoundEventKind, byte 1 of a Sound block.
constexpr uint8_t SOUND_EVENT_SONG = 0;
constexpr uint8_t SOUND_EVENT_EFFECT = 1;
constexpr uint8_t SOUND_EVENT_SONG_ONCE = 3;
constexpr uint8_t SOUND_EVENT_SQUARE = 4;

// Play animation: byte 3 bit 1 places the animation relative to a square.
constexpr uint8_t PLAY_ANIMATION_AT_SQUARE = 0x02;

// Byte 1: 0 song byte 2 (the map's song becomes it), 1 effect (sample byte 2,
// byte 3, volume byte 4, variation byte 5, rate word 6), 3 song byte 2 once
// while music is up, 4 a map chain's square sound (byte 2 = 0 stops every
// sound there); others nothing.
void Sound_event();
// Show_screen_transition(byte 1).
void Wipe_event();
// Play_animation(byte 1, word 6 + square x, word 8 + square y, byte 2, byte 4);
// the square's pixels are added only with byte 3 bit 1 on a 2D map.
void Play_animation_event();
// Run_script(word 6); the chain stops when the script moved the party to
// another map.
void Do_script_event();
