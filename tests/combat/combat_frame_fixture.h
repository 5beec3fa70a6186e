// The combat frame step for the shows and effects that run display updates
// themselves: each display update runs a frame that compacts the COMOB list
// (as drawing the scene does) and then runs the update steps of a script
// (one a frame when it runs out), the first of them with the frame-start
// flag, animating the COMOBs after every third step, as the combat screen
// does. A watcher sees every frame before its steps. Errors reported in a
// frame are the tests' to check: the display's pause on a new error (which
// waits on the real timer) is skipped.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "src/combat/combat.h"
#include "src/combat/comobs.h"
#include "src/game_errors.h"
#include "src/ui/refresh.h"
#include "src/ui/userface.h"
#include "tests/combat/combat_fixture.h"
#include "zk/error.h"

namespace frame_test {

inline std::deque<uint16_t> Step_script;
inline std::function<void()> Frame_watcher;
inline uint32_t Frames = 0, Steps = 0;

inline void Scripted_combat_frame(uint32_t) {
    Frames++;
    First_step_of_frame = 1;
    Combat_steps_this_frame = 0;
    Compact_COMOB_list();
    if (Frame_watcher) Frame_watcher();
    uint16_t steps = 1;
    if (!Step_script.empty()) {
        steps = Step_script.front();
        Step_script.pop_front();
    }
    for (uint16_t k = 0; k < steps; k++) {
        Update_COMOBs();
        First_step_of_frame = 0;
        if (++Steps % 3 == 0) Animate_COMOBs();
        Combat_steps_this_frame++;
    }
    Error_count_seen = ERROR_num_errors;
}

// The game errors on the stack, oldest first: code and line.
using Errors = std::vector<std::pair<uint16_t, uint16_t>>;
inline Errors Game_errors() {
    Errors out;
    for (uint16_t i = 0; i < ERROR_num_errors; i++) {
        const auto* r = reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data);
        out.emplace_back(r->code, r->line);
    }
    return out;
}

class CombatFrames : public combat_test::CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        ERROR_ClearStack();
        saved_frame_ = Module_stack[Module_depth].frame;
        Module_stack[Module_depth].frame = Game_RoutineId(&Scripted_combat_frame);
        Step_script.clear();
        Frame_watcher = nullptr;
        Frames = Steps = 0;
        Combat_scene_animated = 1;
    }
    void TearDown() override {
        Module_stack[Module_depth].frame = saved_frame_;
        Frame_watcher = nullptr;
        Combat_scene_animated = 0;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }

    // The combat records emptied, the view animated, no errors.
    void reset() {
        reset_combat();
        Combat_scene_animated = 1;
        ERROR_ClearStack();
        Frames = Steps = 0;
    }

    // The COMOBs in use.
    static int comobs_in_use() {
        int n = 0;
        for (const COMOB& c : COMOB_pool) n += (c.Flags & COMOB_IN_USE) != 0;
        return n;
    }

    uint32_t saved_frame_ = 0;
};

}  // namespace frame_test
