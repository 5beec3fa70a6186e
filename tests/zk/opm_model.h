// Test helper: pixel maps over guarded memory, and a per-pixel reference
// model of the addressing rule that drawing tests compare against.
//
// A GuardedMap is a plain map made by OPM_New over memory with guard bands
// before and after its pixels; the model keeps a mirror of the whole memory,
// guards included. A model write goes through the addressing rule (origin
// offsets, clip rectangle, data address + x' + y' * bytes per line) of any
// record drawing into that memory, so comparing the memory with the mirror
// after every call checks both the pixels and the guards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "zk/opm.h"

namespace opm_model {

constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xAB;

inline OPM* rec(uint32_t addr) { return Game_ToHostAs<OPM>(addr); }

// An OPM record in game memory (tests also keep records on the game stack).
inline uint32_t new_record() {
    void* p = x86_calloc(1, sizeof(OPM));
    return Game_ToGame(p);
}

struct GuardedMap {
    int width = 0, height = 0;
    uint32_t mem = 0;   // first guard byte
    uint32_t total = 0; // guards included
    uint32_t map = 0;   // the record
    std::vector<uint8_t> model;

    GuardedMap(int w, int h, std::mt19937* rng = nullptr) : width(w), height(h) {
        total = 2 * kGuard + uint32_t(w * h);
        mem = Game_ToGame(x86_malloc(total));
        map = new_record();
        uint8_t* p = bytes();
        std::memset(p, kGuardByte, total);
        for (int i = 0; i < w * h; i++) p[kGuard + i] = rng ? uint8_t((*rng)() % 7) : 0;
        EXPECT_EQ(OPM_New(w, h, 1, map, pixels_addr()), 1);
        model.assign(p, p + total);
    }
    ~GuardedMap() {
        OPM_Del(map);
        x86_free(Game_ToHost(map));
        x86_free(Game_ToHost(mem));
    }
    GuardedMap(const GuardedMap&) = delete;
    GuardedMap& operator=(const GuardedMap&) = delete;

    uint8_t* bytes() const { return Game_ToHostAs<uint8_t>(mem); }
    uint32_t pixels_addr() const { return mem + kGuard; }
    uint8_t pixel(int x, int y) const { return bytes()[kGuard + x + y * width]; }
    void set_pixel(int x, int y, uint8_t v) {
        bytes()[kGuard + x + y * width] = v;
        model[kGuard + x + y * width] = v;
    }
    // The model byte that a record drawing into this memory addresses with
    // (x, y), or null when the point lies outside that record's clip.
    uint8_t* model_at(uint32_t record, int64_t x, int64_t y) {
        const OPM* m = rec(record);
        const int64_t X = x + m->x_offset, Y = y + m->y_offset;
        if (X < m->clip_x || X >= m->clip_x + m->clip_width || Y < m->clip_y ||
            Y >= m->clip_y + m->clip_height)
            return nullptr;
        const int64_t idx = int64_t(m->data) + X + Y * m->bytes_per_line - mem;
        // The test set-ups keep every clip rectangle inside the pixels.
        EXPECT_TRUE(idx >= kGuard && idx < int64_t(kGuard) + width * height) << idx;
        if (idx < kGuard || idx >= int64_t(kGuard) + width * height) return nullptr;
        return &model[size_t(idx)];
    }
    bool matches_model() const { return std::memcmp(bytes(), model.data(), total) == 0; }
    // First differing byte, as text, for failure messages.
    std::string first_difference() const {
        for (uint32_t i = 0; i < total; i++)
            if (bytes()[i] != model[i])
                return "byte " + std::to_string(int64_t(i) - kGuard) + " (relative to the pixels): is " +
                       std::to_string(bytes()[i]) + ", model " + std::to_string(model[i]);
        return "none";
    }
};

}  // namespace opm_model
