// The game run's tables, the game's rand, the animation phases and the
// stand-in map module's Escape.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clib_rand.h"
#include "src/animphase.h"
#include "src/experience_table.h"
#include "src/game.h"
#include "src/mainmenu.h"
#include "src/map/map.h"
#include "support/ui_game.h"
#include "zk/error.h"

namespace {

TEST(GameTables, CirclePointsAndExperienceLevels) {
    // Points of the circle of radius 11 around (12, 12), 6 degrees apart.
    const uint16_t circle[60][2] = {
        {12, 1},  {13, 1},  {14, 1},  {15, 1},  {16, 1},  {17, 2},  {18, 3},  {19, 3},  {20, 4},  {20, 5},
        {21, 6},  {22, 7},  {22, 8},  {22, 9},  {22, 10}, {23, 12}, {22, 13}, {22, 14}, {22, 15}, {22, 16},
        {21, 17}, {20, 18}, {20, 19}, {19, 20}, {18, 20}, {17, 21}, {16, 22}, {15, 22}, {14, 22}, {13, 22},
        {12, 23}, {10, 22}, {9, 22},  {8, 22},  {7, 22},  {6, 21},  {5, 20},  {4, 20},  {3, 19},  {3, 18},
        {2, 17},  {1, 16},  {1, 15},  {1, 14},  {1, 13},  {1, 12},  {1, 10},  {1, 9},   {1, 8},   {1, 7},
        {2, 6},   {3, 5},   {3, 4},   {4, 3},   {5, 3},   {6, 2},   {7, 1},   {8, 1},   {9, 1},   {10, 1},
    };
    const uint16_t levels[50] = {1,    1,    1,    1,    10,   22,   37,   54,   74,   96,   121,  148,  178,
                                 210,  245,  282,  322,  364,  409,  456,  506,  558,  613,  670,  730,  792,
                                 857,  924,  994,  1066, 1141, 1218, 1298, 1380, 1465, 1552, 1642, 1734, 1829,
                                 1926, 2026, 2128, 2233, 2340, 2450, 2562, 2677, 2794, 2914, 3036};
    EXPECT_EQ(Init_game_tables(), 1);
    for (int i = 0; i < 60; i++) {
        EXPECT_EQ(CirclePointTable[i].x, circle[i][0]) << i;
        EXPECT_EQ(CirclePointTable[i].y, circle[i][1]) << i;
    }
    for (int l = 0; l < 50; l++) EXPECT_EQ(ExperienceLevelTable[l], levels[l]) << l;
}

TEST(GameRand, IsTheLibraryGenerator) {
    // The C library's generator from seed 1.
    Game_srand(1);
    EXPECT_EQ(Game_rand(), 16838);
    EXPECT_EQ(Game_rand(), 5758);
    EXPECT_EQ(Game_rand(), 10113);
    EXPECT_EQ(Game_rand(), 17515);
}

// The generator written out again, to count and follow the draws.
struct Rand {
    uint32_t seed;
    int32_t operator()() {
        seed = seed * 1103515245u + 12345u;
        return int32_t((seed >> 16) & 0x7FFF);
    }
};

// Frames of the row's entries 0-7 (per-object style) over updates.
std::string frames_of(uint32_t style, uint16_t n) {
    std::string s;
    for (uint16_t o = 0; o < 8; o++) s += char('0' + Get_animation_frame(style, n, o));
    return s;
}

TEST(AnimationPhases, StartStaggeredAndCycle) {
    Game_srand(7);
    Init_animation_phases();
    EXPECT_EQ(frames_of(ANIMATION_PER_OBJECT, 4), "01230123");
    for (uint16_t o : {0, 5, 200}) EXPECT_EQ(Get_animation_frame(0, 4, o), 0u);
    // Back and forth over 4 frames: 0 1 2 3 2 1 0 1 ..., the ends shown once,
    // entry k starting k steps in.
    EXPECT_EQ(frames_of(ANIMATION_PER_OBJECT | ANIMATION_BACK_AND_FORTH, 4), "01232101");
    std::string entry0;
    for (int u = 0; u < 12; u++) {
        entry0 += char('0' + Get_animation_frame(ANIMATION_BACK_AND_FORTH, 4, 0));
        Update_animation_phases();
    }
    EXPECT_EQ(entry0, "012321012321");
    // Frame counts outside 2-8 show frame 0; a back-and-forth graphic of 2
    // frames cycles.
    for (int u = 0; u < 3; u++) {
        for (uint32_t style : {0u, 0x09u, 0x19u}) {
            EXPECT_EQ(Get_animation_frame(style, 1, 3), 0u);
            EXPECT_EQ(Get_animation_frame(style, 9, 3), 0u);
        }
        EXPECT_EQ(frames_of(ANIMATION_PER_OBJECT | ANIMATION_BACK_AND_FORTH, 2), frames_of(ANIMATION_PER_OBJECT, 2));
        Update_animation_phases();
    }
}

TEST(AnimationPhases, RandomValuesFollowTheDrawOrder) {
    Rand r{12345};
    Game_srand(12345);
    Init_animation_phases();
    // Cyclic rows draw first, entry by entry: ten mask bits, then the byte.
    uint16_t mask = 0;
    for (int i = 0; i < 10; i++) mask = uint16_t(mask | 1u << (r() & 15));
    EXPECT_EQ(AnimationPhaseTable.cyclic[0][0].random_mask, mask);
    EXPECT_EQ(AnimationPhaseTable.cyclic[0][0].random_byte, r() & 0xFF);
    // The back-and-forth rows follow the 56 cyclic entries.
    Rand b{12345};
    for (int i = 0; i < 56 * 11; i++) b();
    mask = 0;
    for (int i = 0; i < 10; i++) mask = uint16_t(mask | 1u << (b() & 15));
    EXPECT_EQ(AnimationPhaseTable.back_and_forth[0][0].random_mask, mask);
    // 104 entries draw 11 numbers each, and nothing else.
    Rand all{12345};
    for (int i = 0; i < 104 * 11; i++) all();
    Game_srand(12345);
    Init_animation_phases();
    const int32_t next = Game_rand();
    EXPECT_EQ(next, all());
}

TEST(AnimationPhases, RandomShowingGoldenSequence) {
    // Per-object random showing of the 3-frame cyclic row and the 4-frame
    // back-and-forth row over 12 updates, from seed 12345: a graphic shows
    // frame 0 while its random bit is clear, and the pattern changes when an
    // entry completes its cycle.
    const std::vector<std::string> golden = {
        "01200201/00202000", "02000002/10301000", "00000100/20200000", "00000201/30100000",
        "10010002/20000000", "20020100/10100000", "00000200/01200001", "00000000/02300002",
        "00000000/03200003", "00001000/02100002", "10002010/01000001", "20100020/00000000",
    };
    Game_srand(12345);
    Init_animation_phases();
    std::vector<std::string> got;
    for (int u = 0; u < 12; u++) {
        got.push_back(frames_of(0x18, 3) + "/" + frames_of(0x19, 4));
        Update_animation_phases();
    }
    EXPECT_EQ(got, golden);
    // Only completed cycles drew: 3751 numbers in all.
    Rand r{12345};
    for (int i = 0; i < 3751; i++) r();
    EXPECT_EQ(Game_rand(), r());
}

struct CloseWindow : ::testing::Environment {
    void TearDown() override { ui_game::close_window(); }
};
const auto* const kCloseWindow = ::testing::AddGlobalTestEnvironment(new CloseWindow);

}  // namespace
