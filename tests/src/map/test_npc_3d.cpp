// NPCs in 3D maps on 10 x 10 fixture maps with square size 512: route NPCs
// placed and gliding by the clock, walkers scaled to their speed, chasers
// through their states, the update's clock words and contact loop, and the
// object list for the view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "support/event_trace.h"
#include "automap_fixture.h"
#include "platform/clib_rand.h"
#include "src/game.h"
#include "src/map/game_clock.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/npc_3d.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_sounds.h"
#include "src/map/npc_slots.h"
#include "src/sound_fixture.h"
#include "src/ui/userface.h"
#include "platform/input.h"
#include "render3d/engine3d.h"
#include "src/map/lab_prep.h"
#include "zk/blev.h"

namespace {

using map_test::Bytes;
using Route = std::vector<std::pair<uint8_t, uint8_t>>;

constexpr uint32_t kRoute = 400;
// The fixture's wall blocks the view and movers of travel mode 0.
constexpr uint32_t kWallFlags = 4 | 1u << 11;  // route r lies at kRoute + 2304 r of the map data

class Npc3D : public map_test::AutomapMap {
protected:
    void SetUp() override {
        AutomapMap::SetUp();
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        GameClock = GameClockState{};
        GameClock.steps_per_day = 1152;
        // Samples 1-60 for the NPC sounds, mounted with the map.
        make_dir("DRIVERS");
        put_library("XLDLIBS/SONGS0.XLD", {data_test::bytes_of("song")});
        put_library("XLDLIBS/WAVELIB0.XLD", {data_test::bytes_of("wave library")});
        put_library("XLDLIBS/SAMPLES0.XLD", sound_test::sample_library(60));
        square_size_3d = 512;
        Frame_ticks = 3;  // two ticks passed since the frame before
    }
    void TearDown() override {
        if (sound_on_) {
            Stop_NPC_sounds();
            Exit_sound();
            Sound_library = &Sound_library_AIL;
            std::memset(&SoundState, 0, sizeof SoundState);
        }
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        GameClock = GameClockState{};
        square_size_3d = 0;
        AutomapMap::TearDown();
    }

    // A 3D map of the rows ('#' a wall) with the routes from kRoute.
    void world(const std::vector<std::string>& rows, const std::vector<Route>& routes = {}) {
        Bytes map = map_of(rows);
        map.resize(kRoute + 2304 * std::max<size_t>(routes.size(), 1), 0);
        for (size_t r = 0; r < routes.size(); r++)
            for (size_t s = 0; s < routes[r].size(); s++) {
                map[kRoute + 2304 * r + 2 * s] = routes[r][s].first;
                map[kRoute + 2304 * r + 2 * s + 1] = routes[r][s].second;
            }
        install(map, {}, {}, map_test::lab_data(0, {0}, 0, {{kWallFlags, 0}}));
    }
    // The sound module up on the recording sound library, after world().
    void sound_on() {
        sound_test::fake() = sound_test::FakeLibrary{};
        Sound_library = &sound_test::kRecordingLibrary;
        Nosound_flag = 0;
        std::memset(&SoundState, 0, sizeof SoundState);
        ASSERT_EQ(Init_sound(), 1);
        Enable_sound_effects();
        Enable_ambient_sounds();
        sound_on_ = true;
    }
    // Running positional sounds of the sample.
    static int sounds_of(uint16_t sample) {
        int n = 0;
        for (const SoundSlot& k : SoundState.slots)
            if (k.head.state != SOUND_FREE && k.head.sample_number == sample) n++;
        return n;
    }
    // The party on square (x, y), the camera in its middle.
    static void party_at(int16_t x, int16_t y) {
        GameState.x = uint16_t(x);
        GameState.y = uint16_t(y);
        int32_t px, pz;
        Convert_square_to_3D(x, y, &px, &pz);
        Set_camera_3D_position(px, pz);
    }
    bool sound_on_ = false;

    static std::vector<std::string> open_rows() { return std::vector<std::string>(10, ".........."); }

    static NpcSlot& npc(uint16_t n, uint16_t type) {
        NpcSlot& s = NpcSlots[n];
        s.character = 1;
        s.present = 1;
        s.movement_type = type;
        s.speed_3d = 30;
        std::memset(s.sound_slots, 0xFF, sizeof s.sound_slots);
        return s;
    }
    static void place(NpcSlot& s, int16_t x, int16_t y) {
        int32_t px, pz;
        Convert_square_to_3D(x, y, &px, &pz);
        s.pixel_x = px;
        s.pixel_y = pz;
        s.x = uint16_t(x);
        s.y = uint16_t(y);
    }
    static void clock(uint16_t step, uint16_t last, uint32_t accumulator) {
        GameClock.step_of_day = step;
        GameClock.last_npc_step = last;
        GameClock.accumulator = accumulator;
    }
};

TEST_F(Npc3D, ConversionsAndTheWallTest) {
    world({"...#......", "...#......", "..........", "..........", "..........", "..........", "..........",
           "..........", "..........", ".........."});
    int32_t x, z;
    Convert_square_to_3D(2, 2, &x, &z);
    EXPECT_EQ(x, 768);
    EXPECT_EQ(z, 4352);
    uint16_t sx, sy;
    Convert_3D_to_square(0, 0, &sx, &sy);
    EXPECT_EQ(sx, 1);
    EXPECT_EQ(sy, 10);
    // From the middle of (2, 2) east into the wall at (4, 2): only the empty
    // (0, dz) move passes, which leaves the NPC where it was; north east
    // into the wall at (4, 1) it slides north along the walls.
    MoveRequest3D r{x, z, 1200, 0, 0, 0};
    EXPECT_EQ(Check_3D_movement(&r), 1);
    EXPECT_EQ(+r.dx, 0);
    EXPECT_EQ(+r.x, x);
    r = MoveRequest3D{x, z, 1200, 600, 0, 0};
    EXPECT_NE(Check_3D_movement(&r), 0);
    EXPECT_EQ(+r.dx, 0);
    EXPECT_EQ(+r.dz, 600);
    EXPECT_EQ(+r.x, x);
    EXPECT_EQ(+r.z, z + 600);
    EXPECT_EQ(Check_3D_line_of_sight(2, 2, 6, 2, 0, 0), 1u);
    EXPECT_EQ(Check_3D_line_of_sight(2, 3, 6, 3, 0, 0), 0u);
    EXPECT_EQ(Check_3D_line_of_sight(4, 2, 4, 2, 0, 0), 0u);
}

TEST_F(Npc3D, RouteNpcsGlideAndHide) {
    Route route(1152, {0, 0});
    route[10] = {2, 2};
    route[11] = {4, 2};
    world(open_rows(), {route});
    NpcSlot& s = npc(0, 0);
    s.route_offset = kRoute;
    clock(10, 10, 800);
    Place_NPC_on_route(0);
    EXPECT_EQ(+s.previous_x, 2);
    EXPECT_EQ(+s.target_x, 4);
    s.flags = NPC_FLAG_NEW_SQUARE;
    s.contact_x = 3;  // its last contact was on (3, 2), where it glides to
    s.contact_y = 2;
    // No step passed: the squares stay and the NPC glides half-way.
    Move_NPCs_3D();
    EXPECT_EQ(+s.previous_x, 2);
    EXPECT_EQ(+s.pixel_x, 1280);
    EXPECT_EQ(+s.pixel_y, 4352);
    EXPECT_EQ(+s.x, 3);
    EXPECT_EQ(+s.y, 2);
    EXPECT_EQ(+s.flags, NPC_FLAG_MOVING);
    // Step 11 leads to (0, 0): hidden, standing on (1, height), which the
    // contact check takes as a new square; not moving.
    clock(11, 10, 0);
    Move_NPCs_3D();
    EXPECT_EQ(+s.pixel_x, 0);
    EXPECT_EQ(+s.pixel_y, 0);
    EXPECT_EQ(+s.x, 1);
    EXPECT_EQ(+s.y, 10);
    EXPECT_EQ(+s.flags, NPC_FLAG_NEW_SQUARE);
    EXPECT_EQ(+s.contact_x, 1);
    EXPECT_EQ(+s.contact_y, 10);
}

// A route offset from a saved game that lies beyond the map data reads as
// (0, 0), also when offset + 2 x step wraps around 32 bits to a place inside
// the block (the map header's first bytes here).
TEST_F(Npc3D, ARouteOffsetBeyondTheMapDataReadsAsNoSquare) {
    Route route(1152, {3, 3});
    world(open_rows(), {route});
    NpcSlot& s = npc(0, 0);
    clock(10, 10, 0);
    for (uint32_t offset : {0xFFFFFFFFu - 2 * 10 + 1, 0xFFFFFFFFu - 2 * 10 + 5, 0x80000000u, kRoute + 2304}) {
        SCOPED_TRACE(offset);
        s.route_offset = offset;
        s.previous_x = s.previous_y = s.target_x = s.target_y = 9;
        Place_NPC_on_route(0);
        EXPECT_EQ(+s.previous_x, 0);
        EXPECT_EQ(+s.previous_y, 0);
        EXPECT_EQ(+s.target_x, 0);
        EXPECT_EQ(+s.target_y, 0);
    }
}

TEST_F(Npc3D, LoopingRoutesStartOverAtTheirFirstGap) {
    Route route(1152, {0, 0});
    for (int i = 0; i < 5; i++) route[size_t(i)] = {uint8_t(2 + i), 3};
    route[5] = {7, 0};
    world(open_rows(), {route});
    NpcSlot& s = npc(0, 4);
    s.route_offset = kRoute;
    s.route_step = 3;
    Place_NPC_on_route(0);
    EXPECT_EQ(+s.route_step, 4);
    EXPECT_EQ(+s.previous_x, 5);
    EXPECT_EQ(+s.target_x, 6);
    Place_NPC_on_route(0);  // entry 4 current, entry 5 has y 0
    EXPECT_EQ(+s.route_step, 1);
    EXPECT_EQ(+s.previous_x, 2);
    EXPECT_EQ(+s.target_x, 3);
    // After midnight five steps passed: one entry on, five grace steps off.
    clock(3, 1150, 0);
    GameClock.npc_grace_steps = 7;
    Move_NPCs_3D();
    EXPECT_EQ(+s.route_step, 2);
    EXPECT_EQ(GameClock.npc_grace_steps, 2);
    EXPECT_EQ(GameClock.last_npc_step, 3);
    // Grace steps are signed: 0xFFFF is -1, and never go below 0.
    GameClock.npc_grace_steps = 0xFFFF;
    clock(4, 3, 0);
    Move_NPCs_3D();
    EXPECT_EQ(GameClock.npc_grace_steps, 0);
    EXPECT_EQ(+s.route_step, 3);
    // No step: the route step stays.
    Move_NPCs_3D();
    EXPECT_EQ(+s.route_step, 3);
}

TEST_F(Npc3D, WalkersKeepTheStepTheyMadeAndTurnWhenStopped) {
    std::vector<std::string> rows = open_rows();
    rows[4][6] = '#';  // (7, 5)
    world(rows);
    NpcSlot& s = npc(0, 1);
    place(s, 5, 5);
    s.vector_x = 100;
    s.walk_counter = 10;
    const int32_t x0 = s.pixel_x;
    Wander_NPC_3D(0);  // speed 30 over 2 ticks: 12 units
    EXPECT_EQ(+s.pixel_x, x0 + 12);
    EXPECT_EQ(+s.vector_x, 12);
    EXPECT_EQ(+s.walk_counter, 9);
    EXPECT_TRUE(s.flags & NPC_FLAG_MOVING);
    Wander_NPC_3D(0);
    EXPECT_EQ(+s.pixel_x, x0 + 24);
    // Into the wall: refused, then a new heading from the game's rand.
    s.pixel_x = 512 * 6 - 5;  // 5 units short of (7, 5)
    s.walk_direction = 350;
    Game_srand(77);
    const int32_t r1 = Game_rand(), r2 = Game_rand();
    uint16_t t = uint16_t(r1 % 40 + 70);
    if (r2 % 4 < 2) t = uint16_t(360 - t);
    const double heading = ((350 + t) % 360) * std::acos(-1.0) / 180.0;
    Game_srand(77);
    Wander_NPC_3D(0);
    EXPECT_EQ(+s.pixel_x, 512 * 6 - 5);
    EXPECT_EQ(+s.walk_direction, (350 + t) % 360);
    EXPECT_EQ(+s.vector_x, int32_t(100.0 * std::cos(heading)));
    EXPECT_EQ(+s.vector_z, int32_t(100.0 * std::sin(heading)));
    EXPECT_EQ(+s.walk_counter, 199);
}

// The rates per tick of the 3D map hold at 1, 2, 3 and 5 ticks a frame,
// each within one frame's worth after 60 ticks, the frames run as the key
// movement module runs them (the keys' move, then the map's update with its
// frame step) on a clock that only counts the ticks: the game clock 10 units
// a tick, a walker of speed 30 6 units (30 per 5 ticks), the party walking
// 166 / 2 x 16384 / 65536 = 20.75 units.
TEST_F(Npc3D, RatesHoldAtEveryFrameLength) {
    world(open_rows());
    const uint16_t exponent = Lab_records.header.scale_exponent;
    Lab_records.header.scale_exponent = 9;
    struct Rate {
        const char* what;
        double per_tick;
        std::function<double()> measure;  // since the start of the run
    };
    int64_t clock0 = 0, walker0 = 0, party0 = 0;
    const auto clock_units = [] { return int64_t(GameClock.step_of_day) * 1600 + GameClock.accumulator; };
    const auto camera_z = [] { return int64_t(camera_3d.z) * 65536 + camera_3d.z_fraction; };
    const Rate rates[] = {
        {"game clock", 10, [&] { return double(clock_units() - clock0); }},
        {"walker", 6, [&] { return double(NpcSlots[0].pixel_x - walker0); }},
        {"party", 20.75, [&] { return double(camera_z() - party0) / 65536; }},
    };
    constexpr uint32_t kTicks = 60;
    for (uint32_t per_frame : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(per_frame);
        clock(100, 100, 0);
        NpcSlot& s = npc(0, 1);
        place(s, 2, 2);
        s.vector_x = 100;  // east, along row 2
        s.vector_z = 0;
        s.walk_counter = 199;
        party_at(5, 9);
        R3D_frame.sin = 0;
        R3D_frame.cos = 16384;  // facing north
        keyboard_keys[72] = 1;  // Up held
        clock0 = clock_units();
        walker0 = s.pixel_x;
        party0 = camera_z();
        // As a push of the movement module leaves the frame timing.
        timer_value = 1000;
        Last_frame_tick = 0;
        Frame_ticks = 3;
        Run_module_frame();
        for (uint32_t t = 0; t < kTicks; t += per_frame) {
            timer_value += per_frame;
            Do_3D_key_movement();
            Update_3D_map(0);
        }
        keyboard_keys[72] = 0;
        for (const Rate& r : rates)
            EXPECT_NEAR(r.measure(), r.per_tick * kTicks, r.per_tick * per_frame) << r.what;
    }
    Lab_records.header.scale_exponent = exponent;
}

TEST_F(Npc3D, ABlockedChaserPassesItsDetoursAndStaysBackingOff) {
    // Every square but the chaser's is a wall; 100-tick frames make steps
    // of 600 units, which always leave the square. The party stands next to
    // it: no square lies between them, so the chaser sees it.
    std::vector<std::string> rows(10, "##########");
    rows[4][4] = '.';
    world(rows);
    sound_on();
    NpcSlot& s = npc(0, 3);
    s.kind = 2;
    s.sound_set = 1;  // alert: sample 56, played once
    place(s, 5, 5);
    party_at(6, 5);
    Frame_ticks = 100;
    const uint8_t expected[] = {3, 4, 5, 5};
    for (uint8_t state : expected) {
        Chase_party_3D(0);
        EXPECT_EQ(+s.chaser_state, state);
        EXPECT_EQ(+s.walk_counter, 75) << "never counted down";
    }
    EXPECT_EQ(Monster_alert_flag, 1);
    EXPECT_EQ(sounds_of(56), 1) << "one alert, when the chase began";
    EXPECT_EQ(+s.sound_slots[NPC_SOUND_ALERT], NPC_SOUND_NONE) << "a one-shot is not kept";
    // A step that fits in the square succeeds: back to chasing.
    Frame_ticks = 3;
    Chase_party_3D(0);
    EXPECT_EQ(+s.chaser_state, 1);
    EXPECT_EQ(+s.pixel_x, 2304 - 12) << "backing off, away from the party";
    EXPECT_EQ(sounds_of(56), 1) << "no new alert from backing off to chasing";
}

TEST_F(Npc3D, GraceStepsAndIdleChasers) {
    // A wall at (7, 5) hides the party on (8, 5); on (5, 8) it is in view.
    std::vector<std::string> rows = open_rows();
    rows[4][6] = '#';
    world(rows);
    sound_on();
    NpcSlot& s = npc(0, 3);
    s.kind = 3;
    s.sound_set = 3;  // alert: sample 56, played once
    place(s, 5, 5);
    party_at(8, 5);
    const int32_t x0 = s.pixel_x, z0 = s.pixel_y;
    // An idle chaser that does not see the party never moves.
    for (int i = 0; i < 3; i++) Chase_party_3D(0);
    EXPECT_EQ(+s.chaser_state, 0);
    EXPECT_EQ(+s.pixel_x, x0);
    EXPECT_EQ(+s.vector_x, 0);
    // Grace steps: seen, alerted, sound started, but standing still.
    EXPECT_EQ(sounds_of(56), 0);
    GameClock.npc_grace_steps = 3;
    party_at(5, 8);
    Chase_party_3D(0);
    EXPECT_EQ(Monster_alert_flag, 1);
    EXPECT_EQ(sounds_of(56), 1);
    EXPECT_EQ(+s.chaser_state, 1);
    EXPECT_EQ(+s.speed_3d, 30);
    EXPECT_EQ(+s.pixel_x, x0);
    // Lost sight: state 2, but no wandering during grace.
    party_at(8, 5);
    s.walk_counter = 9;
    s.speed_3d = 7;
    Chase_party_3D(0);
    EXPECT_EQ(+s.chaser_state, 2);
    EXPECT_EQ(+s.walk_counter, 0);
    EXPECT_EQ(+s.speed_3d, 30);
    EXPECT_EQ(+s.pixel_x, x0);
    EXPECT_EQ(+s.pixel_y, z0);
    EXPECT_EQ(+s.vector_x, 0);
    // Without grace steps the lost chaser wanders.
    GameClock.npc_grace_steps = 0;
    Chase_party_3D(0);
    EXPECT_EQ(+s.walk_counter, 199);
    EXPECT_NE(s.vector_x | s.vector_z, 0);
}

TEST_F(Npc3D, TheUpdateClearsTheAlertAndStopsContactsWhenTheMapChanges) {
    // Three stationary NPCs on (3, 3), (3, 4), (3, 5). Slot 0 had its last
    // contact where it stands; slots 1 and 2 entered their squares and run
    // square events, and the event of slot 1's square changes the map.
    world(open_rows());
    sound_on();
    for (uint16_t n : {0, 1, 2}) place(npc(n, 2), 3, int16_t(3 + n));
    NpcSlots[0].flags = NPC_FLAG_MOVING | NPC_FLAG_NEW_SQUARE | NPC_FLAG_LOCKED;
    NpcSlots[0].contact_x = 3;
    NpcSlots[0].contact_y = 3;
    NpcSlots[1].flags = NPC_FLAG_SQUARE_EVENTS;
    NpcSlots[2].flags = NPC_FLAG_SQUARE_EVENTS;
    NpcSlots[2].sound_set = 2;  // constant sound: sample 11, kept
    Monster_alert_flag = 1;
    GameState.map = 7;
    Trigger_trace.hook = [](const TriggerTraceCall& c) {
        if (c.kind == 0 && c.a == 3 && c.b == 4) GameState.map = 8;
    };
    Move_NPCs_3D();
    EXPECT_EQ(Monster_alert_flag, 0);
    EXPECT_EQ(+NpcSlots[0].flags, NPC_FLAG_LOCKED) << "cleared, no new square";
    EXPECT_EQ(+NpcSlots[1].flags, NPC_FLAG_SQUARE_EVENTS | NPC_FLAG_NEW_SQUARE);
    ASSERT_EQ(Trigger_trace.map_count, 1u);
    EXPECT_EQ(Trigger_call(0, 0).a, 3);
    EXPECT_EQ(Trigger_call(0, 0).b, 4);
    EXPECT_EQ(+NpcSlots[2].flags, NPC_FLAG_SQUARE_EVENTS) << "no contact check after the map changed";
    EXPECT_EQ(+NpcSlots[2].contact_x, 0);
    EXPECT_NE(+NpcSlots[2].sound_slots[NPC_SOUND_CONSTANT], NPC_SOUND_NONE) << "the sounds still updated";
    EXPECT_EQ(sounds_of(11), 1);
    EXPECT_EQ(+NpcSlots[2].pixel_x, 1280) << "stationary";
}

TEST_F(Npc3D, PlacedNpcsBecomeViewObjects) {
    world(open_rows());
    NpcSlot& a = npc(7, 2);
    a.graphics = 12;
    a.pixel_x = 640;
    a.pixel_y = 1280;
    npc(3, 2);  // at (0, 0): not placed
    NpcSlot& off = npc(5, 2);
    off.present = 0;
    off.pixel_x = 100;
    Add_NPCs_to_3D_objects();
    ASSERT_EQ(NPC_object_count_3D, 1);
    EXPECT_EQ(+NPC_objects_3D[0].x, 384);
    EXPECT_EQ(+NPC_objects_3D[0].z, 1024);
    EXPECT_EQ(+NPC_objects_3D[0].group, 11);
    EXPECT_EQ(+NPC_objects_3D[0].npc, 8);
}

}  // namespace
