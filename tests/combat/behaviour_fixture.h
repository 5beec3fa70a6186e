// Behaviours driven the way the combat screen drives them: COMOBs made
// active by a compaction, states filled right after Add_behaviour, and
// update steps through Update_COMOBs; random draws logged or scripted
// through Game_rand_seam.
#pragma once

#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/clib_rand.h"
#include "platform/routines.h"
#include "src/combat/behaviours.h"
#include "src/combat/combat.h"
#include "tests/combat/comob_fixture.h"

namespace behaviour_test {

// A COMOB at (x, y, z), size 100, active from the next update on.
inline uint32_t Active_COMOB(int32_t x = 0, int32_t y = 0, int32_t z = 0) {
    const uint32_t c = Add_COMOB();
    COMOB& r = *COMOB_at(c);
    r.X = x, r.Y = y, r.Z = z;
    r.Size_X = r.Size_Y = 100;
    Compact_COMOB_list();
    return c;
}

// Attaches handler with its caller's fields as the attaching code fills them.
template <typename State>
uint32_t Attach(uint32_t comob, uint32_t second, BehaviourHandler* handler, const State& state) {
    const uint32_t entry = Add_behaviour(comob, second, Game_RoutineId(handler));
    if (entry) std::memcpy(Behaviour_state<State>(entry), &state, sizeof state);
    return entry;
}
inline uint32_t Attach(uint32_t comob, uint32_t second, BehaviourHandler* handler) {
    return Add_behaviour(comob, second, Game_RoutineId(handler));
}

// The draws made, with their callers' tags; scripted values, when given,
// are returned in their order instead of the generator's.
struct Draws {
    std::vector<std::pair<std::string, int32_t>> log;
    std::deque<int32_t> script;
};
inline Draws Seen_draws;
inline int32_t Logged_draw(const char* tag, int32_t value) {
    if (!Seen_draws.script.empty()) {
        value = Seen_draws.script.front();
        Seen_draws.script.pop_front();
    }
    Seen_draws.log.emplace_back(tag ? tag : "", value);
    return value;
}
inline void Log_draws() {
    Seen_draws = {};
    Game_rand_seam = &Logged_draw;
}

}  // namespace behaviour_test
