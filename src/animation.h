// Animation playback: one FLIC animation of FLICS0.XLD (file type 44) at a
// time, placed and clipped on the screen pixel map, played at the FLIC's own
// speed with its colours 0-191 taken into the game palette. The FLIC player
// (src/flic.h) decodes; this module owns its record, feeds it from memory or
// from the open library file and drives the frames.
//
// Calling order: Start_animation, any number of Play_animation_frames,
// Stop_animation; Play_animation does all three. Between the calls the last
// frame stays on the screen and the overlays stay hidden.
//
// Sub-files above ANIMATION_STREAM_LIMIT bytes are streamed frame by frame
// through one buffer of screen width x height x 5 / 4 bytes (a block that the
// memory manager discards when it is freed); smaller ones are loaded whole.
//
// The frame wait goes through the platform's tick waits, so ticks are served
// (and a stop request ends the game) while an animation plays.
//
// AnimationState (200 bytes, module globals):
//   OFFSET SIZE MEANING
//   0      8    clip x, y, width, height (s16 each): what frames may change
//   8      4    data handle: the whole sub-file, or the stream buffer
//   12     4    frame delay in timer ticks
//   16     178  the FlicPlayer record
//   194    2    animation number (sub-file)
//   196    2    mode without bit 7
//   198    2    running: 1 from a successful start until Stop_animation
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/flic.h"

constexpr uint16_t ANIMATION_FILE_TYPE = 44;
constexpr int32_t ANIMATION_STREAM_LIMIT = 100000;
constexpr uint16_t ANIMATION_FAILED = 0xFFFF;
// The game-over animation, the only one a key or a click cuts short.
constexpr uint16_t ANIMATION_GAME_OVER = 11;

// AnimationMode: bit 7 keeps the game palette; the rest selects the clip.
constexpr uint16_t ANIMATION_KEEP_PALETTE = 0x80;
constexpr uint16_t ANIMATION_MODE_REDRAW_SQUARES = 0;  // 2D map: squares redrawn after every frame
constexpr uint16_t ANIMATION_MODE_SCROLL = 2;          // 2D map: scroll position derived first
constexpr uint16_t ANIMATION_MODE_SCREEN = 3;          // the whole screen; else the map view

// Colours the player writes: clear frames fill with 192, colour 0 is the key.
constexpr uint16_t ANIMATION_FILL_COLOUR = 192;
constexpr uint16_t ANIMATION_KEY_COLOUR = 0;
constexpr uint16_t ANIMATION_PALETTE_COLOURS = 192;

#pragma pack(push, 1)
struct AnimationState {
    int16_t clip_x, clip_y, clip_width, clip_height;
    uint32_t data_handle;
    uint32_t frame_delay;
    FlicPlayer player;
    uint16_t number;
    uint16_t mode;
    uint16_t running;
};
#pragma pack(pop)
static_assert(sizeof(AnimationState) == 200);
static_assert(offsetof(AnimationState, data_handle) == 8);
static_assert(offsetof(AnimationState, frame_delay) == 12);
static_assert(offsetof(AnimationState, player) == 16);
static_assert(offsetof(AnimationState, number) == 194);
static_assert(offsetof(AnimationState, running) == 198);

extern AnimationState Animation;

// Plays the whole animation `repeats` times at (x, y) and cleans up; 0
// repeats does nothing at all.
void Play_animation(uint16_t animation, int16_t x, int16_t y, uint16_t repeats, uint16_t mode);
// The animation's frame count, or ANIMATION_FAILED after game error 4 (the
// game is then asked to exit). A running animation is stopped first.
uint16_t Start_animation(uint16_t animation, int16_t x, int16_t y, uint16_t mode);
// Plays that many frames (the FLIC loops from its ring frame); nothing while
// no animation runs.
void Play_animation_frames(uint16_t frames);
// Ends the started animation and frees everything; nothing while none runs.
void Stop_animation();
// Timer ticks between frame starts for a FLIC speed in milliseconds.
uint32_t Animation_frame_delay(uint32_t speed);
