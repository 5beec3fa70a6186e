// NPCs on 2D maps: the per-update driver, the movers and the drawing; then
// sight, contact and facing, on small maps built in memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "src/map/map_fixture.h"
#include "platform/clib_rand.h"
#include "src/event_triggers.h"
#include "support/event_trace.h"
#include "src/ui/colours.h"
#include "src/game.h"
#include "src/gametext.h"
#include "src/event_triggers.h"
#include "src/map/game_clock.h"
#include "src/map/icon_data.h"
#include "src/map/lab_data.h"
#include "src/map/map_squares.h"
#include "src/event_data.h"
#include "src/script.h"
#include "src/map/npc_2d.h"
#include "src/map/npc_sight.h"
#include "src/map/npc_slots.h"
#include "src/map/2d_move.h"
#include "src/map/2d_path.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/statarea.h"
#include "tests/support/status_area_doubles.h"
#include "src/party_logic.h"
#include "src/ui/text_window.h"
#include "src/combat/combat.h"
#include "support/leaked_inks.h"
#include "zk/text.h"

namespace {

// A field of a packed record by value (gtest binds its arguments by reference).
template <typename T>
T v(T x) {
    return x;
}

using map_test::Bytes;

constexpr uint32_t kBlocksClass0 = 1u << 11;
uint32_t shown_text = 0;
uint16_t shown_ink = 0;  // the ink the window prints it in: the default style's, which it pushes

// A 20 x 20 map of floor (icon 2) with walls (icon 3, blocking class 0) at
// the given squares; icon 4 is a chair (pose 1).
class Npc2D : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        Recorded_messages = RecordedMessages{};
        Install_trigger_trace();
        GameClock = GameClockState{};
        Time_steps_per_day = 1152;
        party_pose = 0;
        party_pixel_x = party_pixel_y = 100000;  // far from every figure
        NPC_contact_distance = 16;
        follower_spacing_unit = 2;
        trail_speed = 2;
        ScriptState.script_running = 0;
        Quit_flag = Restart_flag = Game_over_flag = 0;
        view_figure_count = 0;
        shown_text = 0;
        shown_ink = 0;
        Show_text_window_hook = [](uint32_t t) {
            shown_text = t;
            shown_ink = TEXT_DefaultStyle.ink;
        };
        SystemTextTable[734] = 0x734;
        GameState.map = 300;
        Game_srand(7);
    }
    void TearDown() override {
        Show_text_window_hook = nullptr;
        SystemTextTable[734] = 0;
        MapDir::TearDown();
    }

    void make(const std::vector<std::pair<int, int>>& walls = {}, const Bytes& tail = {},
              std::pair<int, int> chair = {0, 0}) {
        std::vector<std::array<uint8_t, 3>> squares(400, map_test::square_2d(0, 2));
        for (auto [x, y] : walls) squares[(y - 1) * 20 + (x - 1)] = map_test::square_2d(0, 3);
        if (chair.first) squares[(chair.second - 1) * 20 + (chair.first - 1)] = map_test::square_2d(0, 4);
        Bytes map = map_test::map_data(20, 20, squares);
        route_offset_ = uint32_t(map.size());
        map.insert(map.end(), tail.begin(), tail.end());
        install(map, map_test::icon_data({{0}, {kBlocksClass0}, {1u << 23}}));
    }

    // A present NPC on (x, y), standing still there.
    NpcSlot& npc(uint16_t n, uint16_t type, uint16_t x, uint16_t y, uint8_t kind = NPC_KIND_PERSON) {
        NpcSlot& s = NpcSlots[n];
        std::memset(&s, 0, sizeof s);
        s.character = 5;
        s.kind = kind;
        s.movement_type = type;
        s.present = 1;
        s.sound_set = 13;
        std::memset(s.sound_slots, 0xFF, sizeof s.sound_slots);
        s.x = s.previous_x = s.target_x = x;
        s.y = s.previous_y = s.target_y = y;
        s.contact_x = s.contact_y = 0xFFFF;
        s.pixel_x = x * 16 - 16;
        s.pixel_y = y * 16 - 1;
        s.figure.width = 16;
        s.figure.height = 16;
        s.movement.npc_slot = n;
        s.movement.last_slide = s.movement.reverse_slide = 0xFFFF;
        return s;
    }

    uint32_t route_offset_ = 0;
};

TEST_F(Npc2D, FigurePhaseAndClockRules) {
    make();
    NpcSlot& s = npc(0, 7, 10, 10);  // type 7: never stepped, only drawn between its squares
    s.target_x = 11;
    Time_substep_accumulator = 800;
    Monster_alert_flag = 1;
    GameClock.npc_grace_steps = 4;
    Move_NPCs_2D(0);
    EXPECT_EQ(v(s.pixel_x), 152);
    EXPECT_EQ(v(s.pixel_y), 159);
    EXPECT_EQ(v(s.x), 10);
    EXPECT_TRUE(s.flags & NPC_FLAG_MOVING);
    EXPECT_EQ(Monster_alert_flag, 1) << "no step elapsed";
    EXPECT_EQ(GameClock.npc_grace_steps, 4);

    // Backwards: truncation toward zero, (144 - 160) x 1599 / 1600 = -15.
    s.previous_x = 11;
    s.target_x = 10;
    Time_substep_accumulator = 1599;
    Move_NPCs_2D(3);
    EXPECT_EQ(v(s.pixel_x), 145);
    EXPECT_EQ(Monster_alert_flag, 0);
    EXPECT_EQ(GameClock.npc_grace_steps, 1);
    Move_NPCs_2D(5);
    EXPECT_EQ(GameClock.npc_grace_steps, 0) << "grace steps stop at 0";

    // Elapsed steps across midnight.
    Time_step_of_day = 2;
    Last_NPC_step = 1150;
    EXPECT_EQ(Elapsed_NPC_steps(), 4);
    Move_NPCs_2D(4);
    EXPECT_EQ(Last_NPC_step, 2);
    EXPECT_EQ(Elapsed_NPC_steps(), 0);

    // No target square: hidden.
    s.target_x = s.target_y = 0;
    Move_NPCs_2D(0);
    EXPECT_EQ(v(s.pixel_x), 0);
    EXPECT_EQ(v(s.x), 0);
}

TEST_F(Npc2D, RoutesFollowTheClockAndTheirOwnStep) {
    Bytes route(2304, 0);
    for (int st = 0; st < 1152; st++) route[2 * st] = 3, route[2 * st + 1] = 4;
    route[2 * 10] = 4;                   // step 10: (4, 4)
    route[2 * 11] = 0, route[2 * 11 + 1] = 0;  // step 11: not on the map
    route[2 * 1151] = 30;               // beyond the map: as (0, 0)
    make({}, route);
    NpcSlot& day = npc(0, NPC_MOVE_ROUTE, 3, 4);
    day.route_offset = route_offset_;
    NpcSlot& loop = npc(1, NPC_MOVE_LOOP, 3, 4);
    loop.route_offset = route_offset_;
    loop.route_step = 1150;

    Time_step_of_day = 9;
    Move_NPCs_2D(3);  // a route NPC is positioned once, whatever the steps
    EXPECT_EQ(v(day.previous_x), 3);
    EXPECT_EQ(v(day.target_x), 4);
    EXPECT_EQ(v(day.movement.facing), 1) << "east";
    EXPECT_EQ(v(loop.route_step), 1151);
    EXPECT_EQ(v(loop.target_x), 0) << "entry beyond the map";
    EXPECT_EQ(v(loop.pixel_x), 0);

    Time_step_of_day = 10;
    Time_substep_accumulator = 400;
    Move_NPCs_2D(1);
    EXPECT_EQ(v(day.pixel_x), 0) << "next entry (0, 0) hides it";
    EXPECT_EQ(v(day.x), 0);
    EXPECT_EQ(v(loop.route_step), 0) << "step 0 follows 1151";
    EXPECT_EQ(v(loop.pixel_x), 0);
    Move_NPCs_2D(1);
    EXPECT_EQ(v(loop.route_step), 1);
    EXPECT_EQ(v(loop.pixel_x), 32);
    Time_step_of_day = 12;
    Move_NPCs_2D(1);
    EXPECT_EQ(v(day.pixel_x), 32) << "back at the next real entry";
}

TEST_F(Npc2D, LockedStationaryAndPoseDrawing) {
    make();
    NpcSlot& l = npc(0, NPC_MOVE_RANDOM, 5, 5);
    l.flags = NPC_FLAG_LOCKED;
    l.target_x = 6;
    l.walk_phase = 0;
    uint16_t phases = 0;
    for (int k = 1; k <= 8; k++) {
        Move_NPCs_2D(1);  // the random walk never runs for a locked NPC
        Draw_NPCs_2D();
        EXPECT_EQ(v(l.pixel_x), 64 + 2 * k) << k;
        phases++;
    }
    EXPECT_EQ(v(l.previous_x), 6) << "8 updates a square on a small-figure map";
    EXPECT_EQ(v(l.script_substeps), 0);
    EXPECT_EQ(v(l.walk_phase), phases % 12);
    EXPECT_EQ(v(l.movement.facing), 1);
    EXPECT_EQ(v(l.figure.frame_offset), uint32_t(walk_cycle[7] + 3) * 256 + 6);

    // Stationary on a chair: frame 12, animating only with bit 4.
    NpcSlot& c = npc(1, NPC_MOVE_STATIONARY, 9, 9);
    c.movement.pose = 1;
    for (int k = 0; k < 3; k++) {
        Move_NPCs_2D(1);
        Draw_NPCs_2D();
    }
    EXPECT_EQ(v(c.figure.frame_offset), 12u * 256 + 6);
    EXPECT_EQ(c.figure.flags & 1, 1);
    EXPECT_EQ(v(c.walk_phase), 1) << "only the first drawing moved the record";
    c.flags |= NPC_FLAG_KEEP_ANIMATING;
    Draw_NPCs_2D();
    EXPECT_EQ(v(c.walk_phase), 2);

    struct Pose {
        uint16_t pose, frame;
        int32_t dx, dy;
    };
    for (const Pose& p : {Pose{2, 12, -16, 0}, Pose{5, 14, -16, 0}, Pose{7, 16, 0, 0}, Pose{12, 16, 0, -9},
                          Pose{9, 3 * 2 + 1, 0, 0}}) {
        c.movement.pose = p.pose;
        c.movement.facing = 2;
        c.walk_phase = 0;
        Draw_NPCs_2D();
        EXPECT_EQ(v(c.figure.frame_offset), p.frame * 256u + 6) << p.pose;
        EXPECT_EQ(v(c.figure.x), 128 + p.dx) << p.pose;
        EXPECT_EQ(v(c.figure.y), 143 + p.dy) << p.pose;
    }
}

// Golden traces of a random walker and a chaser behind walls, 200 updates,
// on the real movement rule: a figure turns by quarters before it steps (a
// repeated square) and slides along walls.
TEST_F(Npc2D, WalkerAndChaserTraces) {
    make({{8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}, {8, 12}, {12, 12}});
    NpcSlot& w = npc(0, NPC_MOVE_RANDOM, 4, 4);
    NpcSlot& c = npc(1, NPC_MOVE_CHASER, 10, 4, NPC_KIND_MONSTER);
    w.walk_direction = 0xFFF2;  // a restored direction out of range
    GameState.x = 10;
    GameState.y = 12;
    MapInfo.environment = 1;
    NPC_contact_distance = 0;
    std::string walker, chaser;
    uint16_t alerts = 0;
    for (int u = 0; u < 200; u++) {
        Time_step_of_day = uint16_t(u + 1);
        Move_NPCs_2D(Elapsed_NPC_steps());
        for (NpcSlot* s : {&w, &c}) {
            EXPECT_LE(std::abs(int(s->target_x) - int(s->previous_x)), 1);
            EXPECT_LE(std::abs(int(s->target_y) - int(s->previous_y)), 1);
            EXPECT_FALSE(s->target_y == 8 && s->target_x >= 8 && s->target_x <= 12) << "into a wall";
        }
        walker += std::to_string(w.x) + "," + std::to_string(w.y) + " ";
        chaser += std::to_string(c.x) + "," + std::to_string(c.y) + ":" + std::to_string(c.chaser_state) + " ";
        alerts += Monster_alert_flag;
    }
    EXPECT_GT(alerts, 0);
    EXPECT_EQ(walker,
        "4,4 4,3 4,2 4,1 4,1 5,1 6,1 7,1 8,1 9,1 10,1 11,1 12,1 13,1 14,1 15,2 15,2 15,3 15,4 "
        "15,4 14,3 13,2 13,2 13,2 12,1 11,1 10,1 9,1 8,1 7,1 6,1 6,1 6,1 7,1 8,1 9,1 10,1 11,1 "
        "12,1 12,1 11,1 11,1 11,1 12,1 13,1 14,1 15,1 15,1 14,2 13,3 13,3 13,3 13,2 13,1 13,1 "
        "14,1 14,1 14,2 14,3 14,3 15,2 16,1 17,1 18,1 18,1 17,2 16,3 15,4 14,5 14,5 15,5 16,5 "
        "17,5 18,5 19,5 20,5 20,5 19,4 18,3 17,2 16,1 15,1 14,1 13,1 12,1 12,1 12,1 13,1 14,1 "
        "14,1 14,1 15,1 16,1 17,1 18,1 19,1 20,1 20,1 20,1 19,2 18,3 17,4 18,5 19,6 20,7 20,8 "
        "20,9 20,10 20,11 20,12 20,13 20,14 20,15 20,16 20,17 20,17 20,16 20,15 20,14 20,13 "
        "20,12 20,11 20,11 19,11 18,11 17,11 16,11 16,11 16,11 17,11 18,11 18,11 18,10 18,9 18,8 "
        "18,8 19,8 20,8 20,8 20,8 20,9 20,10 20,11 20,12 20,13 20,14 20,14 20,15 20,15 20,14 "
        "20,13 20,12 20,11 20,10 20,9 20,8 20,8 20,9 20,10 20,11 20,11 19,10 18,9 17,8 16,7 15,6 "
        "14,5 13,6 12,7 11,7 11,7 12,7 13,7 13,7 12,7 11,7 10,7 9,7 8,7 8,7 8,7 7,7 6,7 5,7 4,6 "
        "3,5 2,4 1,3 1,2 1,1 1,1 1,1 1,2 1,3 1,4 1,5 1,5 1,5 2,6 3,7 ");
    // Stuck behind the wall: blocked, it turns a quarter aside for its
    // evasion, which counts as a move and makes it chase again; turning back
    // to the party and being blocked again, it never leaves its square.
    EXPECT_EQ(chaser,
        "10,4:1 10,4:1 10,4:1 10,5:1 10,6:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 "
        "10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 10,7:3 10,7:1 10,7:1 ");
}

TEST_F(Npc2D, ChaserStatesAndGraceSteps) {
    // A wall of three squares: the movement rule cannot slide round it.
    make({{9, 6}, {10, 6}, {11, 6}});
    NpcSlot& c = npc(0, NPC_MOVE_CHASER, 10, 4, NPC_KIND_MONSTER);
    GameState.x = 10;
    GameState.y = 9;
    MapInfo.environment = 1;
    NPC_contact_distance = 0;
    GameClock.npc_grace_steps = 4;
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.chaser_state), 1);
    EXPECT_EQ(Monster_alert_flag, 1);
    EXPECT_EQ(v(c.target_y), 4) << "no move under grace steps";
    GameClock.npc_grace_steps = 0;
    // Facing north, the chaser turns by quarters to the south (east, then
    // south) before it steps; a turn counts as a move.
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.movement.facing), 1);
    EXPECT_EQ(v(c.target_y), 4);
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.movement.facing), 2);
    EXPECT_EQ(v(c.target_y), 4);
    EXPECT_EQ(v(c.chaser_state), 1);
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.target_y), 5);
    Move_NPCs_2D(1);  // (10, 6) is a wall: blocked, evade to one side next
    EXPECT_EQ(v(c.chaser_state), 3);
    EXPECT_EQ(v(c.walk_counter), 16);
    Move_NPCs_2D(1);  // (-dy, dx) = (-4, 0): west, a quarter turn first
    EXPECT_EQ(v(c.chaser_state), 1);
    EXPECT_EQ(v(c.walk_counter), 16) << "an evasion step does not count the walk length down";
    EXPECT_EQ(v(c.movement.facing), 3);
    EXPECT_EQ(v(c.target_x), 10);

    // Out of sight: lost, wanders.
    GameState.y = 20;
    GameState.x = 20;
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.chaser_state), 2);
    ScriptState.script_running = 1;  // nothing is seen while a script runs
    c.chaser_state = 0;
    const uint16_t x = c.target_x, y = c.target_y;
    Move_NPCs_2D(1);
    EXPECT_EQ(v(c.chaser_state), 0);
    EXPECT_EQ(v(c.target_x), x);
    EXPECT_EQ(v(c.target_y), y);
}

// Walled in on all eight sides and facing away from the party, a chaser
// backing off is refused at every step: it keeps backing off with its walk
// length as it was set, never turning back to chase.
TEST_F(Npc2D, BlockedChaserKeepsBackingOff) {
    make({{9, 9}, {10, 9}, {11, 9}, {9, 10}, {11, 10}, {9, 11}, {10, 11}, {11, 11}});
    NpcSlot& c = npc(0, NPC_MOVE_CHASER, 10, 10, NPC_KIND_MONSTER);
    GameState.x = 10;
    GameState.y = 13;
    MapInfo.environment = 1;
    NPC_contact_distance = 0;
    c.chaser_state = 5;
    c.walk_counter = 32;
    c.movement.facing = 0;
    for (int u = 0; u < 40; u++) {
        Move_NPCs_2D(1);
        ASSERT_EQ(v(c.chaser_state), 5) << u;
    }
    EXPECT_EQ(v(c.walk_counter), 32);
    EXPECT_EQ(v(c.movement.facing), 0);
    EXPECT_EQ(v(c.target_y), 10);
}

TEST_F(Npc2D, Sight2DAnd3D) {
    make();
    NpcSlot& s = npc(0, NPC_MOVE_CHASER, 1, 10);
    MapInfo.environment = 1;
    struct Case {
        int dx, dy;
        uint16_t seen;
    };
    for (const Case& k : {Case{6, -8, 1}, Case{8, -7, 1}, Case{8, -8, 0}, Case{0, 0, 1}}) {
        GameState.x = uint16_t(1 + k.dx);
        GameState.y = uint16_t(10 + k.dy);
        EXPECT_EQ(Check_NPC_sees_party(0), k.seen) << k.dx << "," << k.dy;
    }
    MapInfo.environment = 3;
    EXPECT_EQ(Check_NPC_sees_party(0), 1) << "no limit outdoors";
    (void)s;
}

TEST_F(Npc2D, Sight3DWalksBetweenTheSquares) {
    const Bytes lab = map_test::lab_data(0, {0}, 0, {{SQUARE_FLAG_BLOCKS_VIEW, 0}});
    std::vector<std::array<uint8_t, 3>> squares(64, {0, 1, 0});
    squares[(4 - 1) * 8 + (5 - 1)] = {101, 1, 0};  // a wall at (5, 4)
    install(map_test::map_data(8, 8, squares, true), {}, {}, lab);
    GameState.x = 5;
    GameState.y = 5;
    struct Case {
        uint16_t x, y, seen;
    };
    for (const Case& k : {Case{5, 3, 0}, Case{5, 4, 1}, Case{5, 1, 0}, Case{4, 1, 0}, Case{3, 1, 1}, Case{7, 3, 1}, Case{1, 5, 1}}) {
        npc(0, NPC_MOVE_CHASER, k.x, k.y);
        EXPECT_EQ(Check_NPC_sees_party(0), k.seen) << k.x << "," << k.y;
    }
}

TEST_F(Npc2D, ContactEncountersAndSquareEvents) {
    make();
    GameState.x = 6;
    GameState.y = 6;
    party_pixel_x = 80;
    party_pixel_y = 95;
    NPC_contact_distance = 16;

    // A monster group on the party's square: combat, not its own chain.
    NpcSlot& m = npc(2, NPC_MOVE_STATIONARY, 6, 6, NPC_KIND_MONSTER);
    m.character = 42;
    m.figure.x = 80;
    m.figure.y = 95 - 12;  // 12 pixels off: within the contact distance
    m.flags = NPC_FLAG_SQUARE_EVENTS;
    // This directory holds no combat background: the battle's set-up ends
    // at once with error 4 at line 419, after the start took group and
    // background (0 becomes 1).
    Combat_monster_group = Combat_background = 0;
    Move_NPCs_2D(0);
    EXPECT_EQ(v(Combat_monster_group), 42u);
    EXPECT_EQ(v(Combat_background), 1u);
    EXPECT_EQ(shown_text, 0x734u);
    EXPECT_EQ(v(Trigger_trace.npc_count), 0u);
    EXPECT_EQ(v(Trigger_trace.map_count), 0u);

    // Under grace steps (or with the debug switch) no combat, but the square
    // events and the chain still run.
    for (uint16_t* off : {&NPC_encounter_pause, &DebugSwitch}) {
        Combat_monster_group = 0;
        Install_trigger_trace();
        m.contact_x = m.contact_y = 0xFFFF;
        *off = 1;
        Check_NPC_contact(2);
        *off = 0;
        EXPECT_EQ(v(Combat_monster_group), 0u);
        EXPECT_TRUE(m.flags & NPC_FLAG_NEW_SQUARE);
        ASSERT_EQ(v(Trigger_trace.map_count), 1u);
        EXPECT_EQ(Trigger_call(0, 0).d, 11);
        ASSERT_EQ(v(Trigger_trace.npc_count), 1u);
        EXPECT_EQ(Trigger_call(1, 0).a, 2);
    }
    m.present = 0;

    // A person with square events: once per square entered.
    NpcSlot& p = npc(3, NPC_MOVE_STATIONARY, 9, 9);
    p.flags = NPC_FLAG_SQUARE_EVENTS;
    Install_trigger_trace();
    Move_NPCs_2D(1);
    Move_NPCs_2D(1);
    EXPECT_EQ(v(Trigger_trace.map_count), 1u);
    EXPECT_EQ(Trigger_call(0, 0).a, 9);
    EXPECT_EQ(v(Trigger_trace.npc_count), 0u) << "not on the party's square";

    // A quit stops the chain of the party's square.
    npc(4, NPC_MOVE_STATIONARY, 6, 6);
    Quit_flag = 1;
    Move_NPCs_2D(0);
    EXPECT_EQ(v(Trigger_trace.npc_count), 0u);
}

// "Monsters attack!" prints in ink 1 whatever was drawn before it.
TEST_F(Npc2D, TheEncountersTextPrintsInInk1AfterEveryDrawingThatLeavesAnother) {
    make();
    GameState.x = 6;
    GameState.y = 6;
    party_pixel_x = 80;
    party_pixel_y = 95;
    for (const leaked_inks::Leak& leak : leaked_inks::kLeaks) {
        SCOPED_TRACE(leak.drawing);
        NpcSlot& m = npc(2, NPC_MOVE_STATIONARY, 6, 6, NPC_KIND_MONSTER);
        m.figure.x = 80;
        m.figure.y = 95;
        shown_text = 0;
        ASSERT_TRUE(leak.leave()) << "the drawing left no ink of its own";
        Check_NPC_contact(2);
        EXPECT_EQ(shown_text, 0x734u);
        EXPECT_EQ(shown_ink, 1);
        // The battle's set-up found no background here and ended the run.
        Quit_flag = 0;
        ERROR_ClearStack();
        m.present = 0;
    }
}

TEST_F(Npc2D, FacingAndFinding) {
    make();
    // 3D: view 0, NPC straight east: four frames of 1024 down to 12288.
    MapInfo.is_3d = 1;
    camera_3d = Camera3D{};
    NpcSlot& e = npc(0, NPC_MOVE_STATIONARY, 1, 1);
    e.pixel_x = 5000;
    e.pixel_y = 0;
    Face_NPC(0);
    EXPECT_EQ(Camera_3D_angle(), 12288);
    e.pixel_x = 0;
    e.pixel_y = 70000;  // north, past 46,340
    Face_NPC(0);
    EXPECT_EQ(Camera_3D_angle(), 16383) << "the angle is truncated twice, the shorter way up";
    MapInfo.is_3d = 0;

    // 2D: party facing north, NPC straight south: west first, then south.
    GameState.x = 5;
    GameState.y = 5;
    GameState.view_direction = 0;
    NpcSlot& n = npc(0, NPC_MOVE_STATIONARY, 5, 8);
    n.movement.facing = 2;
    const uint16_t head_before = trail_head;
    Face_NPC(0);
    EXPECT_EQ(v(GameState.view_direction), 2);
    EXPECT_EQ(v(n.movement.facing), 0);
    EXPECT_EQ((trail_head - head_before) & 0xFF, 2) << "two turns on the spot";
    EXPECT_EQ(Get_turn_direction_2D(5, 5, 5, 8, 0), 3);
    EXPECT_EQ(Get_turn_direction_2D(5, 5, 6, 8, 0), 1);
    EXPECT_EQ(Get_turn_direction_2D(5, 5, 9, 6, 3), 2);
    EXPECT_EQ(Get_turn_direction_2D(5, 5, 1, 4, 1), 0);
    n.kind = NPC_KIND_MONSTER_LIKE;
    GameState.view_direction = 1;
    Face_NPC(0);
    EXPECT_EQ(v(GameState.view_direction), 1) << "never turned to";

    // Two figures covering (5, 5): the lower one wins, the lower slot on a tie.
    npc(0, NPC_MOVE_STATIONARY, 5, 6).figure.height = 32;
    npc(1, NPC_MOVE_STATIONARY, 5, 7).figure.height = 48;
    EXPECT_EQ(Find_NPC_at_2D_position(5, 5, 0xFFFF), 1);
    EXPECT_EQ(Find_NPC_at_2D_position(5, 5, 1), 0);
    npc(2, NPC_MOVE_STATIONARY, 5, 7).figure.height = 48;
    EXPECT_EQ(Find_NPC_at_2D_position(5, 5, 0xFFFF), 1);
    NpcSlots[1].kind = NPC_KIND_MONSTER_LIKE;
    EXPECT_EQ(Find_NPC_at_2D_position(5, 5, 0xFFFF), 2);
    EXPECT_EQ(Find_NPC_at_2D_position(9, 9, 0xFFFF), 0xFFFF);
}

}  // namespace
