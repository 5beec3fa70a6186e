// The movement rule on small fixture maps drawn as text: turns, straight and
// diagonal steps, slides and their memory, the outcomes of the probe masks
// for small and big figures with seams, depth classes and overlay corners,
// the poses on pieces, and the party's step with the trail and the arrival.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/event_trace.h"
#include "src/map/2d_path.h"
#include "src/debug.h"
#include "src/map/2d_move.h"
#include "src/map/map_obstacles.h"
#include "src/map/map_fixture.h"

namespace {

using namespace map_test;

constexpr uint16_t NONE = 0xFFFF;
constexpr uint32_t BLOCK = 1u << SQUARE_CLASS_BLOCK_FIRST_BIT;  // refuses movement class 0
constexpr uint16_t OPEN_CORNER = 0xF00, CLOSED_CORNER = 0xF01;  // overlay icons

// Square kinds by character:
//   .  open          #  blocked            d  blocked, depth class 1
//   o  blocked by an overlay whose bottom corners are transparent
//   c  the same with opaque corners
//   |  wall on the east side (a seam for a big figure standing on it)
//   1-7  open, pose kind 1-7
uint32_t flags_of(char c) {
    switch (c) {
        case '#': return BLOCK;
        case 'd': return BLOCK | 1u << 5;
        case '|': return SQUARE_WALL_EAST;
        default: return c >= '1' && c <= '7' ? uint32_t(c - '0') << 23 : 0;
    }
}

class Movement : public MapDir {
protected:
    void TearDown() override {
        big_figures = 0;
        MapDir::TearDown();
    }
    // The map from its rows (row 0 is y = 1). Every square has an underlay
    // icon of its own; 'o' and 'c' add an overlay.
    void map(const std::vector<std::string>& rows, bool big = false) {
        const uint8_t w = uint8_t(rows[0].size()), h = uint8_t(rows.size());
        std::vector<std::array<uint8_t, 3>> squares;
        std::vector<Icon> icons;
        for (const std::string& r : rows)
            for (char c : r) {
                const uint16_t overlay = c == 'o' ? OPEN_CORNER : c == 'c' ? CLOSED_CORNER : 0;
                squares.push_back(square_2d(overlay, uint16_t(2 + icons.size())));
                icons.push_back({flags_of(c)});
            }
        icons.resize(OPEN_CORNER - 2);
        icons.push_back({BLOCK, 0});
        icons.push_back({BLOCK, 1});
        Bytes graphics(512, 5);
        for (int i = 0; i < 256; i++) graphics[i] = 0;  // graphic 0 wholly transparent
        // Drop the previous map's blocks so that the libraries are read anew.
        for (uint32_t handle : loaded_) MEM_KillMemory(handle);
        loaded_.clear();
        install(map_data(w, h, squares), icon_data(icons), graphics);
        big_figures = big ? 1 : 0;
    }
    static MovementRecord record(uint16_t x, uint16_t y, uint16_t facing, uint16_t direction, uint16_t last = NONE,
                                 uint16_t reverse = NONE, uint16_t pose = 0) {
        MovementRecord r{};
        r.x = x;
        r.y = y;
        r.facing = facing;
        r.direction = direction;
        r.last_slide = last;
        r.reverse_slide = reverse;
        r.npc_slot = MOVER_PARTY;
        r.pose = pose;
        return r;
    }
};

struct Outcome {
    uint16_t result;
    int16_t dx, dy;
    uint16_t facing, last_slide;
};

void expect(const MovementRecord& r, uint16_t result, const Outcome& o) {
    EXPECT_EQ(result != 0, o.result != 0);
    EXPECT_EQ(r.dx, o.dx);
    EXPECT_EQ(r.dy, o.dy);
    EXPECT_EQ(r.facing, o.facing);
    EXPECT_EQ(r.last_slide, o.last_slide);
}

TEST_F(Movement, TurnsBeforeSteps) {
    map({".....", ".....", ".....", ".....", "....."});
    struct Case {
        const char* name;
        uint16_t facing, direction;
        Outcome out;
    } cases[] = {
        {"N asks S: east first", 0, 4, {1, 0, 0, 1, NONE}},
        {"E asks W: south first", 1, 6, {1, 0, 0, 2, NONE}},
        {"S asks N: east (anticlockwise)", 2, 0, {1, 0, 0, 1, NONE}},
        {"W asks E: south (anticlockwise)", 3, 2, {1, 0, 0, 2, NONE}},
        {"N asks E: a turn", 0, 2, {1, 0, 0, 1, NONE}},
        {"N asks NE: a step at once", 0, 1, {1, 1, -1, 0, NONE}},
        {"N asks NW", 0, 7, {1, -1, -1, 0, NONE}},
        {"N asks SE: turned one side", 0, 3, {1, 0, 0, 1, NONE}},
        {"E asks E", 1, 2, {1, 1, 0, 1, NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovementRecord r = record(3, 3, c.facing, c.direction, 1, 3);
        const uint16_t result = Move_figure_2D(&r);
        expect(r, result, c.out);
        EXPECT_EQ(r.reverse_slide, NONE) << "a turn or a plain step clears the slide memory";
    }
    // With a pose the figure turns to the asked side and steps at once.
    MovementRecord r = record(3, 3, 0, 4, NONE, NONE, 9);
    EXPECT_NE(Move_figure_2D(&r), 0);
    EXPECT_EQ(r.facing, 2);
    EXPECT_EQ(r.dy, 1);
}

// Small figures facing the way they go: the mask of the three probes picks
// the outcome.
TEST_F(Movement, SmallFigureMasks) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        uint16_t facing, direction, last, reverse;
        Outcome out;
    } cases[] = {
        {"E free", {"...", "...", "..."}, 1, 2, NONE, NONE, {1, 1, 0, 1, NONE}},
        {"E up-ahead blocked", {"..#", "...", "..."}, 1, 2, NONE, NONE, {1, 1, 0, 1, NONE}},
        {"E ahead blocked: N", {"...", "..#", "..."}, 1, 2, NONE, NONE, {1, 0, -1, 1, 0}},
        {"E ahead blocked, N reversed: S", {"...", "..#", "..."}, 1, 2, 2, NONE, {1, 0, 1, 2, 2}},
        {"E ahead and up-ahead: S", {"..#", "..#", "..."}, 1, 2, NONE, NONE, {1, 0, 1, 1, 2}},
        {"E ahead and down-ahead: N", {"...", "..#", "..#"}, 1, 2, NONE, NONE, {1, 0, -1, 1, 0}},
        {"E all three blocked", {"..#", "..#", "..#"}, 1, 2, NONE, NONE, {0, 0, 0, 1, NONE}},
        {"E ahead blocked, way N shut", {".#.", "..#", "..."}, 1, 2, NONE, NONE, {1, 0, 1, 1, 2}},
        {"N ahead blocked: W", {".#.", "...", "..."}, 0, 0, NONE, NONE, {1, -1, 0, 0, 3}},
        {"second slide N turns N", {"...", "..#", "..."}, 1, 2, 0, NONE, {1, 0, -1, 0, 0}},
        {"NE free", {"...", "...", "..."}, 0, 1, NONE, NONE, {1, 1, -1, 0, NONE}},
        {"NE beside-in-y blocked: E", {".#.", "...", "..."}, 0, 1, NONE, NONE, {1, 1, 0, 0, 1}},
        {"NE beside-in-x blocked: N", {"...", "..#", "..."}, 0, 1, NONE, NONE, {1, 0, -1, 0, 0}},
        {"NE target blocked: E", {"..#", "...", "..."}, 0, 1, NONE, NONE, {1, 1, 0, 0, 1}},
        {"NE target blocked, reverse E: N", {"..#", "...", "..."}, 0, 1, 3, NONE, {1, 0, -1, 0, 0}},
        {"NE target and beside-in-x blocked: N", {"..#", "..#", "..."}, 0, 1, NONE, NONE, {1, 0, -1, 0, 0}},
        {"NE both beside blocked", {".#.", "..#", "..."}, 0, 1, NONE, NONE, {0, 0, 0, 0, NONE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map(c.rows);
        MovementRecord r = record(2, 2, c.facing, c.direction, c.last, c.reverse);
        expect(r, Move_figure_2D(&r), c.out);
    }
}

TEST_F(Movement, SmallFigureEdgesAndNPCs) {
    // At y = 1 asking N: every probe leaves the map.
    map({"...", "...", "..."});
    MovementRecord r = record(2, 1, 0, 0);
    EXPECT_EQ(Move_figure_2D(&r), 0);
    EXPECT_EQ(r.dx | r.dy, 0);
    // An NPC on the square ahead counts as a blocked probe: the figure slides.
    Game_WriteU16(&NPC_slots[3][0x17], 1);
    Game_WriteU16(&NPC_slots[3][0x2A], 3);
    Game_WriteU16(&NPC_slots[3][0x2C], 2);
    r = record(2, 2, 1, 2);
    EXPECT_NE(Move_figure_2D(&r), 0);
    EXPECT_EQ(r.dy, -1);
    // The debug switch lets the party through inside the map, not out of it.
    map({"...", "..#", "..."});
    std::memset(NPC_slots, 0, sizeof NPC_slots);
    DebugSwitch = 1;
    r = record(2, 2, 1, 2);
    EXPECT_NE(Move_figure_2D(&r), 0);
    EXPECT_EQ(r.dx, 1);
    r = record(3, 2, 1, 2);
    EXPECT_EQ(Move_figure_2D(&r), 0);
    DebugSwitch = 0;
}

// Big figures stand on (x, y) and (x + 1, y).
TEST_F(Movement, BigFigureMasks) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        uint16_t x, facing, direction, last;
        Outcome out;
    } cases[] = {
        {"E free", {".....", ".....", "....."}, 1, 1, 2, NONE, {1, 1, 0, 1, NONE}},
        {"E ahead of the leading half blocked: N", {".....", "..#..", "....."}, 1, 1, 2, NONE, {1, 0, -1, 1, 0}},
        {"W ahead blocked: N", {".....", "#....", "....."}, 2, 3, 6, NONE, {1, 0, -1, 3, 0}},
        {"N free", {".....", ".....", "....."}, 2, 0, 0, NONE, {1, 0, -1, 0, NONE}},
        {"N seam walled, x >= w/2: E", {".|...", ".....", "....."}, 2, 0, 0, NONE, {1, 1, 0, 0, 1}},
        {"N seam walled, second slide W turns W", {".|...", ".....", "....."}, 2, 0, 0, 3, {1, -1, 0, 3, 3}},
        {"N left-ahead blocked (mask 1)", {"#....", ".....", "....."}, 2, 0, 0, NONE, {1, 0, -1, 0, NONE}},
        {"N ahead blocked (mask 2): E", {".#...", ".....", "....."}, 2, 0, 0, NONE, {1, 1, 0, 0, 1}},
        {"N right half ahead blocked (mask 4): W", {"..#..", ".....", "....."}, 2, 0, 0, NONE, {1, -1, 0, 0, 3}},
        {"N both ahead blocked (mask 6)", {".##..", ".....", "....."}, 2, 0, 0, NONE, {0, 0, 0, 0, NONE}},
        {"NE free", {".....", ".....", "....."}, 1, 0, 1, NONE, {1, 1, -1, 0, NONE}},
        {"NE probe 0 blocked, corner closed: E", {"c....", ".....", "....."}, 1, 0, 1, NONE, {1, 1, 0, 0, 1}},
        {"NE probe 0 blocked, corner open", {"o....", ".....", "....."}, 1, 0, 1, NONE, {1, 1, -1, 0, NONE}},
        {"NE probe 3 blocked, no depth class: N", {".....", "..#..", "....."}, 1, 0, 1, NONE, {1, 0, -1, 0, 0}},
        {"NE probe 3 blocked, depth class", {".....", "..d..", "....."}, 1, 0, 1, NONE, {1, 1, -1, 0, NONE}},
        {"NE mask 9 open corner and depth class", {"o....", "..d..", "....."}, 1, 0, 1, NONE, {1, 1, -1, 0, NONE}},
        {"NE mask 9 without depth class", {"o....", "..#..", "....."}, 1, 0, 1, NONE, {0, 0, 0, 0, NONE}},
        {"NE mask 9 closed corner", {"c....", "..d..", "....."}, 1, 0, 1, NONE, {0, 0, 0, 0, NONE}},
        {"NE leading target blocked (mask 4): E", {"..#..", ".....", "....."}, 1, 0, 1, NONE, {1, 1, 0, 0, 1}},
        {"NE both targets blocked (mask 6): E", {".##..", ".....", "....."}, 1, 0, 1, NONE, {1, 1, 0, 0, 1}},
        {"NE target and own row blocked (mask 10)", {".#...", "..#..", "....."}, 1, 0, 1, NONE, {0, 0, 0, 0, NONE}},
        {"NW probe 0 blocked, closed: W", {"..c..", ".....", "....."}, 2, 0, 7, NONE, {1, -1, 0, 0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map(c.rows, true);
        MovementRecord r = record(c.x, 2, c.facing, c.direction, c.last);
        expect(r, Move_figure_2D(&r), c.out);
    }
}

// A wall in the seam ahead with no slide memory: east from the map's right
// half, west from its left half (width 40: x 20 east, x 19 west).
TEST_F(Movement, BigFigureSeamSlideByHalf) {
    for (uint16_t x : {19, 20}) {
        SCOPED_TRACE(x);
        std::vector<std::string> rows(3, std::string(40, '.'));
        rows[0][x - 1] = '|';
        map(rows, true);
        MovementRecord r = record(x, 2, 0, 0);
        EXPECT_NE(Move_figure_2D(&r), 0);
        EXPECT_EQ(r.dx, x == 20 ? 1 : -1);
        EXPECT_EQ(r.dy, 0);
    }
}

// Rules 1-7 of the poses, called on a chosen step.
TEST_F(Movement, SquarePoses) {
    struct Case {
        const char* name;
        std::string row;  // row y = 2; the figure stands at x 3
        uint16_t pose;
        int16_t dx, dy;
        uint16_t result, x, y, new_pose;
        int16_t out_dx;
        bool placed;
    } cases[] = {
        {"plain step keeps the target's kind", ".......", 0, 1, 0, 1, 3, 2, 0, 1, false},
        {"one-square piece: placed on it", "...3...", 0, 1, 0, 1, 4, 2, 3, 0, true},
        {"one-square piece right of the target", "....6..", 0, 1, 0, 1, 5, 2, 6, 0, true},
        {"left half of a piece", "...1...", 0, 1, 0, 1, 4, 2, 1, 0, true},
        {"right half beside the target", "....2..", 0, 1, 0, 1, 4, 2, 0, 0, true},
        {"walking east onto a left half beside", "....1..", 0, 1, 0, 1, 5, 2, 1, 0, true},
        {"walking west onto a right half", ".5.....", 0, -1, 0, 1, 1, 2, 4, 0, true},
        {"off a one-square piece sideways", ".......", 3, 1, 0, 1, 5, 2, 0, 0, true},
        {"off a half piece sideways", ".......", 2, 1, 0, 1, 5, 2, 0, 0, true},
        {"off a piece sideways, blocked", "....##.", 3, 1, 0, 0, 3, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A blocked row is blocked above and below as well.
        const bool walled = c.row.find('#') != std::string::npos;
        map({walled ? c.row : std::string(7, '.'), c.row, walled ? c.row : std::string(7, '.')}, true);
        MovementRecord r = record(3, 2, 1, 2, NONE, NONE, c.pose);
        r.dx = c.dx;
        r.dy = c.dy;
        EXPECT_EQ(Apply_square_pose(&r) != 0, c.result != 0);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.pose, c.new_pose);
        EXPECT_EQ(r.dx, c.out_dx);
        EXPECT_EQ((r.flags & MOVEMENT_FLAG_PLACED) != 0, c.placed);
        EXPECT_EQ(r.flags & MOVEMENT_FLAG_INNER, 0);
    }
    // Small-figure maps have no poses.
    map({".....", "..3..", "....."});
    MovementRecord r = record(2, 2, 1, 2, NONE, NONE, 5);
    r.dx = 1;
    EXPECT_EQ(Apply_square_pose(&r), 1);
    EXPECT_EQ(r.pose, 0);
    EXPECT_EQ(r.dx, 1);
}

class PartyStep : public Movement {
protected:
    void SetUp() override {
        Movement::SetUp();
        Party_movement = MovementRecord{0, 0, 0, 0, 0, 0, 0, NONE, NONE, 0, MOVER_PARTY, 0};
        pending_trail_steps = 0;
        trail_head = 0;
        party_pose = 0;
        Install_trigger_trace();
    }
};

TEST_F(PartyStep, StepTurnRefusalAndTheDroppedRequest) {
    map({".....", ".....", ".....", "....#", "....."});
    GameState.x = 3;
    GameState.y = 4;
    GameState.view_direction = 1;
    Step_party_2D(2);
    EXPECT_EQ(GameState.x, 4);
    EXPECT_EQ(trail_head, 16);
    EXPECT_EQ(party_trail[16].x, 4 * 16 - 16);
    EXPECT_EQ(party_trail[16].y, 4 * 16 - 1) << "laid from the square the game state held";
    const uint32_t arrivals = Trigger_trace.map_count;
    EXPECT_EQ(arrivals, 1u);
    // While the trail is walked, a request is dropped: no turn, no arrival.
    Step_party_2D(0);
    EXPECT_EQ(GameState.view_direction, 1);
    EXPECT_EQ(Trigger_trace.map_count, arrivals);
    // A pure turn lays one step on the spot and runs the arrival.
    pending_trail_steps = 0;
    Step_party_2D(0);
    EXPECT_EQ(GameState.view_direction, 0);
    EXPECT_EQ(trail_head, 17);
    EXPECT_EQ(party_trail[17].direction, 0);
    EXPECT_EQ(Trigger_trace.map_count, arrivals + 1);
    // Blocked all round: nothing moves and no arrival.
    map({"..#..", ".#.#.", "....."});
    GameState.x = 3;
    GameState.y = 2;
    GameState.view_direction = 0;
    pending_trail_steps = 0;
    const uint16_t head = trail_head;
    Step_party_2D(0);
    EXPECT_EQ(GameState.y, 2);
    EXPECT_EQ(trail_head, head);
    EXPECT_EQ(Trigger_trace.map_count, arrivals + 1);
}

}  // namespace
