// Animation phases.
#include "src/animphase.h"

#include "platform/clib_rand.h"

// Keeps the frame counters that animated map graphics share. Init_animation_phases gives every
// entry a start phase and random values, Update_animation_phases moves every entry one step on,
// and Get_animation_frame picks a row by frame count and reads one entry without changing it.
// Filling and advancing both use step_back_and_forth for the rows that run up and down, so start
// phases and later steps follow the same sequence.
AnimationPhaseTables AnimationPhaseTable;

namespace {

// One back-and-forth step; true when the entry reached the bottom frame
// again (a completed cycle). The top and bottom frames are shown once.
bool step_back_and_forth(uint16_t n, uint16_t& p, int8_t& d) {
    if (d > 0) {
        p = uint16_t(p + 1);
        // For n = 4 the frames run 0, 1, 2, 3, 2, 1 and then 0 again: stepping past 3 lands on 2.
        // With n = 2 this would show frame 0 twice in a row, so callers start these rows at n = 3.
        if (p == n) {
            d = -1;
            p = uint16_t(n - 2);
        }
        return false;
    }
    if (p <= 1) {
        p = 0;
        d = 1;
        return true;
    }
    p = uint16_t(p - 1);
    return false;
}

}  // namespace

void Randomize_animation_entry(AnimationPhaseEntry* entry) {
    uint16_t mask = 0;
    // Draws may repeat, so between one and ten bits end up set.
    for (int i = 0; i < 10; i++) mask = uint16_t(mask | (1u << (Game_rand("Randomize_animation_entry") & 15)));
    entry->random_mask = mask;
    entry->random_byte = uint8_t(Game_rand("Randomize_animation_entry") & 0xFF);
}

void Init_animation_phases() {
    for (uint16_t n = 2; n <= 8; n++) {
        uint16_t counter = 0;
        for (AnimationPhaseEntry& e : AnimationPhaseTable.cyclic[n - 2]) {
            Randomize_animation_entry(&e);
            e.phase = counter;
            if (++counter == n) counter = 0;
        }
    }
    for (uint16_t n = 3; n <= 8; n++) {
        uint16_t counter = 0;
        int8_t direction = 1;
        for (AnimationPhaseEntry& e : AnimationPhaseTable.back_and_forth[n - 3]) {
            Randomize_animation_entry(&e);
            e.phase = counter;
            e.direction = direction;
            step_back_and_forth(n, counter, direction);
        }
    }
}

void Update_animation_phases() {
    for (uint16_t n = 2; n <= 8; n++)
        for (AnimationPhaseEntry& e : AnimationPhaseTable.cyclic[n - 2]) {
            const uint16_t p = uint16_t(e.phase + 1);
            if (p == n) {
                Randomize_animation_entry(&e);
                e.phase = 0;
            } else {
                e.phase = p;
            }
        }
    for (uint16_t n = 3; n <= 8; n++)
        for (AnimationPhaseEntry& e : AnimationPhaseTable.back_and_forth[n - 3]) {
            uint16_t p = e.phase;
            int8_t d = e.direction;
            if (step_back_and_forth(n, p, d)) Randomize_animation_entry(&e);
            e.phase = p;
            e.direction = d;
        }
}

uint32_t Get_animation_frame(uint32_t style, uint16_t n, uint16_t object) {
    if (n < 2 || n > 8) return 0;
    // Two frames have no back-and-forth row and use the cyclic one.
    const AnimationPhaseEntry* row = (style & ANIMATION_BACK_AND_FORTH) && n >= 3
                                         ? AnimationPhaseTable.back_and_forth[n - 3]
                                         : AnimationPhaseTable.cyclic[n - 2];
    const AnimationPhaseEntry& e = row[(style & ANIMATION_PER_OBJECT) ? (object & 7) : 0];
    if (style & ANIMATION_RANDOM) {
        // Object 5 with random byte 14 tests bit 19 & 15 = 3; a clear bit shows frame 0 at least
        // until the entry's next redraw.
        const unsigned t = (object + e.random_byte) & 15u;
        return (e.random_mask >> t) & 1u ? e.phase & 7u : 0u;
    }
    return e.phase & 7u;
}
