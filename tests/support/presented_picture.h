// For whole-process test games: reads the presented picture back from the
// renderer on the main thread and compares it with an expected 720 by 480
// picture (0xRRGGBB per pixel). Call from the game thread.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/display.h"
#include "platform/main.h"
#include "platform/timer.h"

namespace presented {

struct State {
    const std::vector<uint32_t>* expected = nullptr;
    std::atomic<int> result{-1};  // -1 not read yet, 0 different, 1 equal
    int x = -1, y = -1;
    uint32_t got = 0;
};

inline State& state() {
    static State s;
    return s;
}

// The colour the renderer shows for an 8-bit palette entry (r, g, b): each
// 6-bit DAC value widened as the platform widens it.
inline uint32_t shown_colour(const uint8_t* rgb) {
    uint32_t c = 0;
    for (int i = 0; i < 3; i++) {
        const uint32_t dac = rgb[i] >> 2;
        c = (c << 8) | (((dac * 4) | (dac / 16)) & 0xFF);
    }
    return c;
}

// Main thread.
inline void read_back() {
    State& s = state();
    int w = 0, h = 0;
    if (!Game_Renderer || SDL_GetRendererOutputSize(Game_Renderer, &w, &h) != 0 || w != 720 || h != 480) {
        s.result = 0;
        return;
    }
    std::vector<uint32_t> px(size_t(w) * h);
    if (SDL_RenderReadPixels(Game_Renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, px.data(), w * 4) != 0) {
        s.result = 0;
        return;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            if ((px[size_t(y) * w + x] & 0xFFFFFF) != (*s.expected)[size_t(y) * w + x]) {
                s.x = x;
                s.y = y;
                s.got = px[size_t(y) * w + x];
                s.result = 0;
                return;
            }
    s.result = 1;
}

// The flip and the present run on the other threads; look until they are done.
inline bool matches(const std::vector<uint32_t>& expected) {
    State& s = state();
    s.expected = &expected;
    const uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < 20000) {
        s.result = -1;
        Game_PushUserEvent(GAME_EVENT_CALL, reinterpret_cast<void*>(&read_back));
        while (s.result < 0) Game_WaitTimerTicks(1);
        if (s.result == 1) return true;
        // A display-start request that came while a flip was still in flight
        // was dropped; a game without a keyboard vector has no tick that asks
        // for another flip. Ask as a tick would.
        Game_PushUserEvent(GAME_EVENT_FLIP, nullptr);
        Game_WaitTimerTicks(2);
    }
    std::fprintf(stderr, "picture differs at %d,%d: %08X, expected %06X\n", s.x, s.y, s.got,
                 s.x < 0 ? 0u : expected[size_t(s.y) * 720 + s.x]);
    return false;
}

}  // namespace presented
