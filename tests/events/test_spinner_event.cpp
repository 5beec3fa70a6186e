// The Spinner event over every start angle and target direction, with the
// frames counted through the 3D map module's frame hook and each display
// refresh; the random direction in the seeded order of the game's rand; 2D
// maps, where nothing but the draw happens.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clib_rand.h"
#include "src/event_chains.h"
#include "src/events/spinner_event.h"
#include "src/game_state.h"
#include "src/map/map.h"
#include "src/map/npc_sight.h"
#include "platform/routines.h"
#include "src/map/map3d.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"

namespace {

constexpr uint8_t SPINNER = 5;

struct Frames {
    uint32_t count;
    uint16_t start;
    uint16_t at_32;       // angle after the 32nd frame
    int step;             // +1024 or -1024: the first frame's turn
    bool wrong_way;       // a frame turned against the first one
    bool too_far;         // a frame turned by more than 1024
    uint16_t previous;
} g_frames;

// The map's frame hook stands in for the view here: no engine is set up.
uint32_t g_displays = 0;
void count_display(uint32_t) { g_displays++; }

void count_frame() {
    Frames& f = g_frames;
    const uint16_t c = Camera_3D_angle();
    const int delta = int((c - f.previous) & 0x3FFF);
    const int signed_delta = delta > 8192 ? delta - 16384 : delta;
    if (f.count == 0) f.step = signed_delta;
    else if ((signed_delta > 0) != (f.step > 0) || signed_delta == 0) f.wrong_way = true;
    if (signed_delta > 1024 || signed_delta < -1024) f.too_far = true;
    f.previous = c;
    if (++f.count == SPIN_FRAMES) f.at_32 = c;
}

class Spinner : public testing::Test {
protected:
    void SetUp() override {
        saved_map_ = MapInfo;
        saved_depth_ = Module_depth;
        std::memcpy(saved_stack_, Module_stack, sizeof saved_stack_);
        MapInfo = MapInfoRecord{};
        MapInfo.is_3d = 1;
        // The 3D map module on top without its Init: only its frame hook runs.
        Module_depth = 1;
        Module_stack[1] = Map3DModule;
        Module_stack[1].frame = Game_RoutineId(&count_display);
        GameState.special_items = 0;
        GameState.view_direction = 0;
        UI_refresh_hook = &count_frame;
        Event_context_depth = 0;
        ctx_ = Push_event_context();
        ctx_->source = EVENT_SOURCE_MAP;
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        Event_context_depth = 0;
        Module_depth = saved_depth_;
        std::memcpy(Module_stack, saved_stack_, sizeof saved_stack_);
        MapInfo = saved_map_;
    }
    // Runs a Spinner with byte 1 from camera angle c; the frames it showed.
    Frames spin(uint8_t byte1, uint16_t c) {
        Set_camera_3D_angle(c);
        g_frames = Frames{};
        g_frames.start = g_frames.previous = c;
        g_displays = 0;
        ctx_->block = EventBlock{SPINNER, byte1, 0, 0, 0, 0, 0, 0, 0xFFFF};
        Spinner_event();
        EXPECT_EQ(g_displays, g_frames.count) << "one 3D view frame per refresh";
        return g_frames;
    }
    EventContext* ctx_ = nullptr;
    MapInfoRecord saved_map_;
    uint16_t saved_depth_ = 0;
    ModuleRecord saved_stack_[UI_MODULE_LEVELS];
};

// Every start angle towards every direction: no frame when already facing
// it, else two full turns the longer way round and a settle of at most 175
// frames that ends on the target; the party's view direction is not written.
TEST_F(Spinner, EveryStartAngleAndTarget) {
    uint32_t longest = 0, failures = 0;
    for (uint8_t d = 0; d < 4; d++) {
        const uint16_t t = Direction_angle(d);
        for (uint32_t c = 0; c < 16384 && failures < 5; c++) {
            GameState.view_direction = uint16_t((d + 1) & 3);
            const Frames f = spin(d, uint16_t(c));
            const bool ok = [&] {
                if (c == t) return f.count == 0 && Camera_3D_angle() == t;
                const uint16_t up = uint16_t((t - c) & 0x3FFF), down = uint16_t((c - t) & 0x3FFF);
                const int longer = up > down ? 1024 : -1024;
                return f.count >= SPIN_FRAMES && f.count <= SPIN_FRAMES + 175u && f.at_32 == c && f.step == longer &&
                       !f.wrong_way && !f.too_far && Camera_3D_angle() == t;
            }();
            if (!ok) {
                failures++;
                ADD_FAILURE() << "direction " << int(d) << " from angle " << c << ": " << f.count << " frames, ends at "
                              << Camera_3D_angle();
            }
            if (f.count > longest) longest = f.count;
            EXPECT_EQ(GameState.view_direction, (d + 1) & 3);
        }
    }
    EXPECT_EQ(longest, SPIN_FRAMES + 175u) << "the plain difference, not the way round, ends the settle";
}

// From the four facings: 8 or 12 settle frames; 0 to 1 is 32 + 12.
TEST_F(Spinner, FromTheFourFacings) {
    struct Case {
        uint16_t from;
        uint8_t to;
        uint32_t frames;
    } cases[] = {
        {0, 1, 44},    {0, 2, 40},    {0, 3, 44},    {4096, 0, 44}, {4096, 1, 40},    {4096, 2, 44},
        {8192, 0, 40}, {8192, 1, 44}, {8192, 3, 44}, {12288, 0, 44}, {12288, 2, 44}, {12288, 3, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << int(c.to));
        EXPECT_EQ(spin(c.to, c.from).count, c.frames);
        EXPECT_EQ(Camera_3D_angle(), Direction_angle(c.to));
    }
    EXPECT_EQ(spin(1, 1024 * 12).count, 0u) << "already facing east";
}

// Byte 1 above 4 counts modulo 4.
TEST_F(Spinner, AboveFourCountsModuloFour) {
    for (uint8_t b : {5, 6, 7, 8, 255}) {
        SCOPED_TRACE(int(b));
        spin(b, 100);
        EXPECT_EQ(Camera_3D_angle(), Direction_angle(b & 3));
    }
}

// Byte 1 = 4: the game's rand mod 4, drawn again while it equals the party's
// view direction; the 3D view turns there. On a 2D map the draw happens and
// nothing else.
TEST_F(Spinner, RandomDirectionInTheSeededOrder) {
    for (const bool three_d : {true, false}) {
        for (uint32_t seed = 1; seed <= 40; seed++) {
            SCOPED_TRACE(testing::Message() << (three_d ? "3D" : "2D") << " seed " << seed);
            MapInfo.is_3d = three_d;
            GameState.view_direction = uint16_t(seed & 3);
            Game_srand(seed);
            uint16_t want;
            do want = uint16_t(Game_rand() % 4);
            while (want == GameState.view_direction);
            const int32_t next = Game_rand();

            Game_srand(seed);
            const Frames f = spin(4, 100);
            EXPECT_EQ(Game_rand(), next) << "as many draws as the game makes";
            EXPECT_EQ(GameState.view_direction, seed & 3);
            if (three_d) {
                EXPECT_EQ(Camera_3D_angle(), Direction_angle(want));
                EXPECT_GE(f.count, SPIN_FRAMES);
            } else {
                EXPECT_EQ(Camera_3D_angle(), 100);
                EXPECT_EQ(f.count, 0u);
            }
        }
    }
}

}  // namespace
