// The effect library under test: graphics blocks made in memory, the error
// stack compared whole before and after a call, and the pools filled to
// one short of full.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "behaviour_fixture.h"
#include "combat_fixture.h"
#include "src/combat/effect_builders.h"
#include "zk/error.h"

namespace effect_test {

// One frame: its size and its pixels row by row (empty: all `fill`).
struct Frame {
    uint16_t width, height;
    std::vector<uint8_t> pixels = {};
    uint8_t fill = 1;
};

// A graphics block of the frames, the first header holding their count.
inline std::string graphics_block(const std::vector<Frame>& frames) {
    std::string b;
    for (size_t k = 0; k < frames.size(); k++) {
        const Frame& f = frames[k];
        const char header[6] = {char(f.width), char(f.width >> 8), char(f.height), char(f.height >> 8), 0,
                                char(k ? 0 : frames.size())};
        b.append(header, 6);
        if (f.pixels.empty()) b.append(size_t(f.width) * f.height, char(f.fill));
        else b.append(f.pixels.begin(), f.pixels.end());
    }
    return b;
}

// The whole error stack, entry by entry.
inline std::string error_stack() {
    return std::string(reinterpret_cast<const char*>(ERROR_stack), ERROR_num_errors * sizeof(ErrorStackEntry));
}

// Takes every free COMOB but `left`; the behaviour pool alike.
inline int comobs_in_use();
inline int behaviours_in_use();
inline void fill_comobs(int left) {
    for (int used = comobs_in_use(); used < COMOB_COUNT - left; used++) Add_COMOB();
}
// The entries are held by `holder`, a COMOB of the test's own.
inline void fill_behaviours(int left, uint32_t holder) {
    for (int used = behaviours_in_use(); used < BEHAVIOUR_COUNT - left; used++)
        Add_behaviour(holder, 0, Game_RoutineId(&Behave_pulse_size));
}

inline int comobs_in_use() {
    int n = 0;
    for (const COMOB& c : COMOB_pool) n += (c.Flags & COMOB_IN_USE) != 0;
    return n;
}
inline int behaviours_in_use() {
    int n = 0;
    for (const Behaviour& b : Behaviour_pool) n += b.COMOB != 0;
    return n;
}

}  // namespace effect_test
