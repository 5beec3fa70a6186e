// Animation phases that tests choose: the real frame picker over a table
// set to a known phase.
#pragma once

#include <cstdint>

#include "src/animphase.h"

namespace map2d_test {

// Sets every entry of the animation phase table so that an icon of n frames
// shows frame (phase + k) mod n, k being the entry (the square's position
// for per-object icons); no random gaps.
inline void set_animation_phase(uint32_t phase) {
    for (int n = 2; n <= 8; n++)
        for (int k = 0; k < 8; k++) {
            const AnimationPhaseEntry e{uint16_t((phase + k) % n), 1, 0, 0xFFFF};
            AnimationPhaseTable.cyclic[n - 2][k] = e;
            if (n >= 3) AnimationPhaseTable.back_and_forth[n - 3][k] = e;
        }
}

}  // namespace map2d_test
