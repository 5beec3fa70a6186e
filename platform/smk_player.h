// Playback of the intro and credits videos on the game thread: finds the
// file among the game's DOS paths, decodes it frame by frame (smk_decoder.h)
// at the file's frame rate, plays its sound through SDL_mixer's music hook,
// and has the main thread upload and present each frame. While a video
// plays SMK_Playing is 1, so the timer produces no ticks and the game is
// frozen; a key release of Tab, Escape or F15 (the controller's on-screen
// keyboard key) ends it. Afterwards the music stream that the video replaced
// is put back.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// ---- Game entries --------------------------------------------------------------

// Plays INTRO.SMK on its first call of the run when Intro is on; later calls do nothing.
void SMK_ShowMenu();
void SMK_PlayIntro();
void SMK_PlayCredits();
// Plays one file (a DOS name searched in C:\, C:\VIDEO\, the source path
// and its VIDEO folder); returns when it ended, was stopped or cannot play.
void SMK_PlayFile(const char* name);

// ---- Building blocks of the playback (also used by tests) ----------------------

// Milliseconds per frame from the header's rate field.
int SMK_FrameTime(int32_t rate_field);

// Palette indices (w by h) into 0x00RRGGBB pixels of a dst_w by dst_h
// buffer, each pixel sx wide and sy high, from (x0, y0); rows and columns
// outside the buffer are clipped (videos taller than the page allows).
void SMK_ConvertFrame(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst, int dst_w,
                      int dst_h, int sx, int sy, int x0, int y0);
// The four converters of the playback: 320 x 200 or (2x) 640 x 400 targets.
void SMK_ConvertFrame1x(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst);
void SMK_ConvertFrame1xDoubledY(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst);
void SMK_ConvertFrame2x(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst);
void SMK_ConvertFrame2xDoubledY(const uint8_t* src, int w, int h, const uint32_t* palette, uint32_t* dst);

// The sound ring between the game thread (writer) and SDL_mixer's audio
// thread (reader). Reader and writer run free; the ring holds three frames'
// worth of sound.
struct SmkSoundRing {
    SDL_AudioCVT cvt;
    uint8_t* ring = nullptr;
    uint32_t size = 0;                   // multiple of 4
    uint32_t write = 0;                  // game thread
    std::atomic<uint32_t> read{0};       // audio thread
    uint8_t* staging = nullptr;          // when the conversion changes the length
    uint32_t staging_size = 0;
    uint32_t max_frame = 0;              // longest frame sound taken (the track's size)
    int in_place = 0;
};
// Builds the conversion and buffers for a track's rate word and size; false
// (nothing allocated) when the conversion or an allocation fails.
bool SMK_RingOpen(SmkSoundRing* r, uint32_t rate_word, uint32_t track_size);
void SMK_RingClose(SmkSoundRing* r);
// One frame's sound into the ring, converted to the device's format.
void SMK_RingPut(SmkSoundRing* r, const uint8_t* data, uint32_t len);
// len bytes out of the ring at the read position.
void SMK_RingMix(SmkSoundRing* r, uint8_t* stream, int len);

// Music hook while a video with sound plays (audio thread).
void SMK_MixAudio(void* udata, Uint8* stream, int len);

// Main-thread requests (run through GAME_EVENT_CALL).
void SMK_CreateTextures();
void SMK_DestroyTextures();
void SMK_PresentFrame();

// Frames presented by the main thread since the start (tests read it).
extern std::atomic<uint32_t> SMK_FramesPresented;
// Whether SMK_ShowMenu has played (or skipped) its intro this run.
extern int SMK_MenuShown;
