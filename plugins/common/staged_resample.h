// Staged resampling shared by the synthesis plug-ins whose library renders at
// a fixed rate L: the library fills a staging buffer of K stereo frames and a
// speex resampler (2 channels, quality 5) turns staged frames into frames at
// the output rate R. The staging buffer belongs to the caller so that a
// render call allocates nothing.
#pragma once

#include <cstdint>

struct SpeexResamplerState_;

// Renders up to `frames` stereo frames at the library rate into `dst`;
// returns the frames delivered (0 at the song's end) or a negative value on a
// library error.
typedef int64_t (*StagedRenderFn)(void* context, int16_t* dst, int64_t frames);

struct StagedResampler {
    SpeexResamplerState_* resampler;  // 2 channels, L to R, quality 5
    uint64_t step;                    // floor(L * 2^32 / R)
    int16_t* staging;                 // capacity * 2 samples, owned by the caller
    int32_t capacity;                 // K
    int32_t buffered;                 // B: staged frames not yet consumed
    int32_t error;                    // set once a library error stopped a call
};

// Creates the resampler; false when speex refuses the rates (nothing kept).
bool Staged_Init(StagedResampler* s, int library_rate, int output_rate, int16_t* staging,
                 int32_t capacity);
void Staged_Destroy(StagedResampler* s);
// Back to the song's start: nothing staged, a fresh resampler (a song whose
// resampler cannot be made again renders nothing more).
void Staged_Reset(StagedResampler* s);
// Fills `out` with up to bytes / 4 frames; returns the bytes written. A
// negative count from the library ends the song: the frames produced so far
// are returned, and every later call returns 0 until Staged_Reset.
int64_t Staged_Render(StagedResampler* s, StagedRenderFn render, void* context, int16_t* out,
                      int64_t bytes);
