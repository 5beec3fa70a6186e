// The 2D obstacle tests on a 3 x 3 fixture map whose squares each carry one
// underlay icon of their own, so every case sets exactly the flags it needs.
#include <gtest/gtest.h>

#include "map_fixture.h"
#include "src/map/map_obstacles.h"
#include "src/map/map_squares.h"

namespace {

using namespace map_test;

// One-letter wall names let the case tables combine walls with |, as in N | E for a closed
// north-east corner.
constexpr uint32_t N = SQUARE_WALL_NORTH, E = SQUARE_WALL_EAST, S = SQUARE_WALL_SOUTH, W = SQUARE_WALL_WEST;
// The pose kind goes in from bit 23 upward, so pose(3) is 3 << 23 = 0x1800000 and the highest kind
// used, pose(15), fills bits 23 to 26.
constexpr uint32_t pose(uint32_t k) {
    return k << 23;
}
// The depth class starts at bit 5: depth(1) is 0x20 and depth(3) is 0x60, which ends just below
// the walls in bits 7 to 10.
constexpr uint32_t depth(uint32_t c) {
    return c << 5;
}

// Fixture that installs a fresh 3 x 3 map on each build and writes NPC slots by byte offset, so a
// test can combine square flags, overlays and NPCs freely.
class Obstacles : public MapDir {
protected:
    // Square (x, y) has underlay icon 2 + its index and the given flags; the
    // overlays are given per square as icon numbers (0 none).
    void build(const std::array<uint32_t, 9>& flags, const std::array<uint16_t, 9>& overlays = {},
               const std::vector<Icon>& extra = {}, const Bytes& graphics = {}) {
        // Squares run row by row, so square (x, y) has index (y - 1) * 3 + x - 1. Square (2, 2) is
        // index 4 and takes underlay icon 6.
        std::vector<std::array<uint8_t, 3>> squares;
        std::vector<Icon> icons;
        for (int i = 0; i < 9; i++) {
            squares.push_back(square_2d(overlays[i], uint16_t(2 + i)));
            icons.push_back({flags[i]});
        }
        // The nine underlays take icon numbers 2 to 10, so the extra records must follow them and
        // start at number 11. The overlay lists in the tests count on that.
        icons.insert(icons.end(), extra.begin(), extra.end());
        install(map_data(3, 3, squares), icon_data(icons), graphics);
    }

    // Writes four words of the slot and leaves the rest as it was. A caller that needs a blank
    // slot has to clear it first.
    static void place_npc(uint32_t slot, uint16_t present, uint16_t x, uint16_t y, uint16_t type = 1) {
        Game_WriteU16(&NPC_slots[slot][0x15], type);
        Game_WriteU16(&NPC_slots[slot][0x17], present);
        Game_WriteU16(&NPC_slots[slot][0x2A], x);
        Game_WriteU16(&NPC_slots[slot][0x2C], y);
    }
};

constexpr uint16_t kNpc = 4;  // slot used by the NPC movers below

// The number that opens each label names the rule that decides the case. Several cases fix the
// order of the rules: the debug switch, for instance, lifts walls for the party but comes after
// the check that the target lies on the map.
TEST_F(Obstacles, StepTableByStep) {
    struct Case {
        const char* step;
        uint16_t sx, sy;
        int16_t ox, oy;
        uint32_t from, to;  // flags of the start and of the target square
        uint16_t mover;     // MOVER_PARTY or kNpc
        uint16_t npc_type;
        uint16_t cls;
        uint16_t debug;
        uint16_t expect;
    };
    constexpr uint16_t P = MOVER_PARTY;
    // A diagonal step is stopped by walls only when both walls of the corner are closed, on the
    // start or on the target. Movement class c is stopped by bit c + 11: class 2 by bit 13 and
    // class 20 by bit 31, while class 21 would need bit 32 and so has none.
    const Case cases[] = {
        {"1 zero offset passes though every wall is closed", 2, 2, 0, 0, N | E | S | W, 0, P, 0, 0, 0, 1},
        {"1 zero offset passes even outside", 9, 9, 0, 0, 0, 0, P, 0, 0, 0, 1},
        {"2 target x = 0", 1, 2, -1, 0, 0, 0, P, 0, 0, 0, 0},
        {"2 target y beyond the height", 2, 3, 0, 1, 0, 0, P, 0, 0, 0, 0},
        {"2 debug switch: x = 0 still refused", 1, 2, -1, 0, 0, 0, P, 0, 0, 1, 0},
        {"3 debug switch: the party passes walls", 2, 2, 0, -1, N, S, P, 0, 0, 1, 1},
        {"3 debug switch: the party passes poses and classes", 2, 2, 1, 0, 0, pose(3) | (1u << 13), P, 0, 2, 1, 1},
        {"3 debug switch does not lift an NPC's walls", 2, 2, 0, -1, N, 0, kNpc, 1, 0, 1, 0},
        {"4 north wall of the start blocks N", 2, 2, 0, -1, N, 0, P, 0, 0, 0, 0},
        {"4 NE from a north wall only passes", 2, 2, 1, -1, N, 0, P, 0, 0, 0, 1},
        {"4 NE from north and east walls", 2, 2, 1, -1, N | E, 0, P, 0, 0, 0, 0},
        {"4 start's south wall does not close N", 2, 2, 0, -1, S, 0, P, 0, 0, 0, 1},
        {"6 the party onto pose kind 3", 2, 2, 1, 0, 0, pose(3), P, 0, 0, 0, 0},
        {"6 the party onto pose kind 7", 2, 2, 1, 0, 0, pose(7), P, 0, 0, 0, 0},
        {"6 the party onto pose kind 12", 2, 2, 1, 0, 0, pose(12), P, 0, 0, 0, 0},
        {"6 pose kind 8 blocks nobody", 2, 2, 1, 0, 0, pose(8), P, 0, 0, 0, 1},
        {"6 a chaser onto pose kind 1", 2, 2, 1, 0, 0, pose(1), kNpc, 3, 0, 0, 0},
        {"6 a random walker onto pose kind 3", 2, 2, 1, 0, 0, pose(3), kNpc, 1, 0, 0, 1},
        {"7 south wall of the target blocks N", 2, 2, 0, -1, 0, S, P, 0, 0, 0, 0},
        {"7 NE into south and west walls", 2, 2, 1, -1, 0, S | W, P, 0, 0, 0, 0},
        {"7 NE into a south wall only passes", 2, 2, 1, -1, 0, S, P, 0, 0, 0, 1},
        {"7 target's north wall does not close N", 2, 2, 0, -1, 0, N, P, 0, 0, 0, 1},
        {"8 class 2 against bit 13", 2, 2, 0, 1, 0, 1u << 13, P, 0, 2, 0, 0},
        {"8 class 2 against bit 12 only", 2, 2, 0, 1, 0, 1u << 12, P, 0, 2, 0, 1},
        {"8 an NPC of class 20 against bit 31", 2, 2, 0, 1, 0, 1u << 31, kNpc, 1, 20, 0, 0},
        // Every bit but the walls and poses: a shift wrapped past bit 31
        // would land on one of bits 0-6.
        {"8 class 21 has no bit: every bit set passes", 2, 2, 0, 1, 0, 0xFFFFF87Fu & ~pose(15), kNpc, 1, 21, 0, 1},
        {"8 class 25 has no bit", 2, 2, 0, 1, 0, 0xFFFFF87Fu & ~pose(15), kNpc, 1, 25, 0, 1},
        {"9 open square", 2, 2, -1, 1, 0, 0, P, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        std::array<uint32_t, 9> flags{};
        // Starts outside the map, such as (9, 9), have no square to carry flags, so the bounds
        // test keeps the index within the nine entries.
        if (c.sx >= 1 && c.sx <= 3 && c.sy >= 1 && c.sy <= 3) flags[(c.sy - 1) * 3 + c.sx - 1] = c.from;
        const int tx = c.sx + c.ox, ty = c.sy + c.oy;
        // With a zero offset the target is the start square itself. Writing c.to there would erase
        // the four closed walls that the first case needs, so it is skipped.
        if (tx >= 1 && tx <= 3 && ty >= 1 && ty <= 3 && (c.ox || c.oy)) flags[(ty - 1) * 3 + tx - 1] = c.to;
        build(flags);
        // The NPC case before may have filled slot kNpc, and place_npc sets just four words of it.
        std::memset(NPC_slots, 0, sizeof NPC_slots);
        if (c.mover != MOVER_PARTY) place_npc(c.mover, 1, c.sx, c.sy, c.npc_type);
        // Set for each case, so a 1 from a debug case does not carry over into the next.
        DebugSwitch = c.debug;
        MovementRecord r{};
        r.npc_slot = c.mover;
        r.movement_class = c.cls;
        EXPECT_EQ(Check_step_2D(&r, c.sx, c.sy, c.ox, c.oy), c.expect) << c.step;
        // Holds for refused steps as well as for passed ones, so an early return must release what
        // it claimed too.
        EXPECT_EQ(claimed_handles(), 0) << c.step;
        // The fixture is cycled by hand so that each case starts from a new map. The SetUp of the
        // last round is matched by the TearDown that the test framework runs.
        TearDown();
        SetUp();
    }
}

TEST_F(Obstacles, OffsetDirections) {
    // Directions count clockwise from north = 0 to north-west = 7, and 8 means no movement.
    const int16_t offsets[9][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, 0}};
    for (uint16_t d = 0; d < 9; d++) EXPECT_EQ(Offset_direction(offsets[d][0], offsets[d][1]), d);
    // Only the signs matter: (-5, 3) counts as (-1, 1), which is south-west, 5.
    EXPECT_EQ(Offset_direction(-5, 3), 5);
}

TEST_F(Obstacles, SquareFreeOfNPCs) {
    build({});
    place_npc(5, 1, 2, 2);
    place_npc(6, 0, 3, 3);      // not present
    place_npc(95, 0x100, 1, 1);  // any non-zero word is present
    // The third argument is the mover. Its own slot is left out of the search, and MOVER_PARTY
    // leaves out none.
    EXPECT_EQ(Check_square_free_of_NPCs(2, 2, MOVER_PARTY), 0);
    EXPECT_EQ(Check_square_free_of_NPCs(2, 2, 5), 1) << "an NPC does not block itself";
    EXPECT_EQ(Check_square_free_of_NPCs(2, 2, 7), 0);
    EXPECT_EQ(Check_square_free_of_NPCs(3, 3, MOVER_PARTY), 1) << "a slot not present";
    // Slot 95 blocks mover 94, so the search has to reach that far up the slots.
    EXPECT_EQ(Check_square_free_of_NPCs(1, 1, 94), 0);
    EXPECT_EQ(Check_square_free_of_NPCs(1, 2, MOVER_PARTY), 1);
    DebugSwitch = 1;
    EXPECT_EQ(Check_square_free_of_NPCs(2, 2, MOVER_PARTY), 1) << "debug switch: the party passes NPCs";
    EXPECT_EQ(Check_square_free_of_NPCs(2, 2, 7), 0) << "but NPCs still meet";
}

TEST_F(Obstacles, BigFigureSeam) {
    // Without big figures nothing is read: not even a loaded map is needed.
    EXPECT_EQ(Check_big_figure_seam(1, 1), 1);
    // East wall on (1, 1), west walls on (2, 2) and (1, 3). The seam of a figure at (x, y) lies
    // between (x, y) and (x + 1, y), so just the first two fall on one.
    build({E, 0, 0, 0, W, 0, W, 0, 0});
    // With the flag at 0 the same walls must not matter; setting it to 1 below is what makes them
    // count.
    big_figures = 0;
    EXPECT_EQ(Check_big_figure_seam(1, 1), 1);
    big_figures = 1;
    EXPECT_EQ(Check_big_figure_seam(1, 1), 0) << "east wall of the left half";
    EXPECT_EQ(Check_big_figure_seam(1, 2), 0) << "west wall of the right half";
    EXPECT_EQ(Check_big_figure_seam(1, 3), 1) << "a west wall on the left half is no seam";
    EXPECT_EQ(Check_big_figure_seam(2, 1), 1);
    EXPECT_EQ(Check_big_figure_seam(3, 1), 1) << "the right half outside reads 0";
}

TEST_F(Obstacles, DepthClassFromTheIconRecords) {
    // Icons 11-13: an overlay of class 3 that its bit 1 drops from the
    // combined flags, an overlay of class 0, an overlay of class 2.
    const std::vector<Icon> overlays = {{depth(3) | 2}, {0}, {depth(2)}};
    // Overlay 11 lies on (2, 1), 12 on (3, 1) and 13 on (1, 3), while the underlays of (1, 1) and
    // (3, 2) carry classes of their own. Classes 1, 2 and 3 all answer 1, from either layer.
    build({depth(1), 0, 0, 0, 0, depth(3), 0, 0, 0}, {0, 11, 12, 0, 0, 0, 13, 0, 0}, overlays);
    EXPECT_EQ(Check_square_depth_class(1, 1), 1) << "underlay class 1";
    EXPECT_EQ(Check_square_depth_class(2, 1), 1) << "dropped overlay still counts";
    // The combined flags are 0 here, so the answer above can come only from the overlay's own icon
    // record.
    EXPECT_EQ(Get_square_flags(2, 1), 0u);
    EXPECT_EQ(Check_square_depth_class(3, 1), 0);
    EXPECT_EQ(Check_square_depth_class(1, 3), 1);
    EXPECT_EQ(Check_square_depth_class(3, 2), 1);
    EXPECT_EQ(Check_square_depth_class(2, 2), 0);
    EXPECT_EQ(Check_square_depth_class(0, 1), 0);
    EXPECT_EQ(Check_square_depth_class(1, 4), 0);
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(Obstacles, OverlayCornerPixels) {
    // Graphic 1: bottom-left pixel 0, bottom-right 7; graphic 2 all 0.
    Bytes graphics(3 * 256, 9);
    // A graphic is 16 x 16 bytes, so graphic 1 starts at 256, its bottom row at 256 + 240 and its
    // last pixel is 256 + 255. The filler 9 makes a look at a wrong pixel read as drawn.
    graphics[256 + 240] = 0;
    graphics[256 + 255] = 7;
    // With graphic 2 fully open, a refusal on it must come from the depth class or a missing
    // overlay, not from a pixel.
    std::fill(graphics.begin() + 512, graphics.end(), 0);
    // Icons 11-14: overlay of graphic 1; class 2 over graphic 2; graphic 2;
    // a graphic beyond the block.
    const std::vector<Icon> overlays = {{0, 1}, {depth(2), 2}, {0, 2}, {0, 3}};
    // Graphic 3 would start at byte 768, exactly the size of the block, so icon 14 points just
    // past its end. Overlay 0x7FF has no icon record.
    build({0, 0, 0, 0, depth(2), 0, 0, 0, 0}, {11, 12, 0, 0, 13, 14, 0x7FF, 0, 0}, overlays, graphics);
    struct Case {
        uint16_t x, y;
        int16_t dx, dy;
        uint16_t expect;
        const char* what;
    };
    // Offsets of equal sign look at the bottom-left pixel, offsets of opposite sign at the
    // bottom-right one. Whatever cannot be looked up answers 0.
    const Case cases[] = {
        {1, 1, -1, -1, 1, "NW: bottom-left open"},
        {1, 1, 1, 1, 1, "SE: bottom-left open"},
        {1, 1, 1, -1, 0, "NE: bottom-right drawn"},
        {1, 1, -1, 1, 0, "SW: bottom-right drawn"},
        {1, 1, 0, 1, 1, "zero and positive count as the same sign"},
        {2, 1, -1, -1, 0, "overlay of depth class 2 whatever the pixels"},
        {2, 2, -1, -1, 0, "underlay of depth class 2"},
        {3, 1, -1, -1, 0, "no overlay"},
        {3, 2, -1, -1, 0, "graphic beyond the block"},
        {1, 3, -1, -1, 0, "overlay beyond the icon data"},
        {0, 1, -1, -1, 0, "outside"},
    };
    for (const Case& c : cases) EXPECT_EQ(Check_overlay_corner_open(c.x, c.y, c.dx, c.dy), c.expect) << c.what;
    EXPECT_EQ(claimed_handles(), 0);
}

}  // namespace
