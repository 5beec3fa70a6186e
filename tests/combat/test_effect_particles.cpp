// A monster's frame broken into coloured particles (cell growth, the walk,
// averaged colours on a fixture palette, the sound limits), pixel hit tests
// and the largest frame of a block.
#include <gtest/gtest.h>

#include <tuple>

#include "effect_fixture.h"
#include "src/combat/combat_view.h"
#include "src/gfx_put.h"
#include "src/ui/colours.h"

namespace {

using namespace combat_test;
using namespace effect_test;

class Particles : public CombatTest {
protected:
    PaletteRecord saved_palette;
    void SetUp() override {
        CombatTest::SetUp();
        ERROR_ClearStack();
        saved_palette = Current_palette;
        // Entry 0 black (transparent pixels), 1 and 3 plain colours, 2 pure
        // red, 4 the mean of 1 and 3.
        std::memset(Current_palette.colours, 0, sizeof Current_palette.colours);
        const uint8_t rgb[5][3] = {{0, 0, 0}, {200, 100, 50}, {255, 0, 0}, {100, 100, 100}, {150, 100, 75}};
        for (int i = 0; i < 5; i++) std::memcpy(Current_palette.colours[i], rgb[i], 3);
        std::memset(GFX_ColourExclusion, 0, sizeof GFX_ColourExclusion);
        GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);
        // The particle look: 5 x 5.
        Particle_graphics[2] = handle_with(graphics_block({{5, 5}}));
    }
    void TearDown() override {
        Current_palette = saved_palette;
        ERROR_ClearStack();
        CombatTest::TearDown();
    }

    // Monster 1 shows the frame from its rectangle's top left at (0, 6000).
    uint32_t monster_showing(const Frame& f) {
        CombatParticipant& p = monster_at(1, monster(), 2, 2);
        p.comob = Add_COMOB();
        COMOB& c = *COMOB_at(p.comob);
        c.Graphics = handle_with(graphics_block({f}));
        c.Size_X = c.Size_Y = 100;
        c.Hotspot_X = 0, c.Hotspot_Y = 100;
        return at(p);
    }
};

TEST_F(Particles, NinetyBySixtyGrowsToFourPixelCellsAndAveragesColours) {
    // 90 x 60 of colour 1; columns 8-11 alternate 1 and 3 (mean: colour 4);
    // columns 16-19 pure red; rows 8-11 transparent.
    Frame f{90, 60, std::vector<uint8_t>(90 * 60, 1)};
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 90; x++) {
            uint8_t& px = f.pixels[y * 90 + x];
            if (x >= 8 && x < 12) px = (x + y) % 2 ? 3 : 1;
            if (x >= 16 && x < 20) px = 2;
            if (y >= 8 && y < 12) px = 0;
        }
    const uint32_t monster = monster_showing(f);
    int32_t left, top, right, bottom, cx, cy, cz;
    Get_participant_rect(monster, &left, &top, &right, &bottom);
    Get_participant_centre(monster, &cx, &cy, &cz);
    ASSERT_EQ(std::tie(left, top, right, bottom), std::make_tuple(0, 6000, 9000, 0));

    uint32_t list[600] = {};
    const uint16_t made = Split_sprite_into_particles(monster, 3, 3, list, 600);
    // Cells of 4 x 4: 22 columns and 15 rows set the scene steps (409 and
    // -400); the walk visits 22 columns of 14 rows (y < 56); the red
    // column and the transparent row make none.
    EXPECT_EQ(made, 21 * 13);
    ASSERT_LE(made, 599);
    std::vector<int> colours(5);
    for (int k = 0; k < made; k++) {
        const COMOB& c = *COMOB_at(list[k]);
        const int column = c.X / 409, row = (6000 - c.Y) / 400;
        ASSERT_EQ(+c.X, column * 409) << k;
        ASSERT_EQ(+c.Y, 6000 - row * 400) << k;
        EXPECT_TRUE(column < 22 && column != 4 && row < 14 && row != 2) << column << "," << row;
        EXPECT_EQ(+c.Colour, column == 2 ? 4 : 1);
        EXPECT_EQ(+c.Z, cz);
        EXPECT_EQ(+c.Draw_mode, 1);
        EXPECT_EQ(+c.Graphics, Particle_graphics[2]);
        // 75 x (4 - 3 + 5) / 5.
        EXPECT_EQ(+c.Size_X, 90);
        EXPECT_EQ(+c.Size_Y, 90);
        EXPECT_EQ(c.Hotspot_X + c.Hotspot_Y, 100);
        EXPECT_EQ(c.Lifetime + c.Nr_frames + c.Frame + c.Owned, 0);
    }
    EXPECT_EQ(ERROR_num_errors, 0);
}

TEST_F(Particles, CellLimitsAndRefusals) {
    struct Case {
        const char* name;
        Frame frame;
        int32_t step_x, step_y, max;
        uint16_t made;
    };
    const Case cases[] = {
        {"steps of 0 count as 1", {4, 4}, 0, 0, 100, 9},
        {"a maximum of 1 leaves none", {10, 10}, 3, 3, 1, 0},
        {"a frame smaller than a cell", {2, 2}, 3, 3, 600, 0},
        // (10 / 4)^2 = 4 < 5: cells of 4 x 4, 2 x 2 visited.
        {"cells grow until fewer than the maximum", {10, 10}, 1, 1, 5, 4},
        // (10 / 3)^2 = 9 < 10: cells of 3 x 3, all 3 x 3 visited (x 0, 3
        // and 6 lie below 10 - 3); the ninth reaches the cap, one short of 10.
        {"the walk reaches one short of the maximum", {10, 10}, 1, 1, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        comob_test::Reset_COMOB_world();
        Particle_graphics[2] = handle_with(graphics_block({{5, 5}}));
        uint32_t list[600] = {};
        const uint32_t monster = monster_showing(c.frame);
        EXPECT_EQ(Split_sprite_into_particles(monster, c.step_x, c.step_y, list, c.max), c.made);
        EXPECT_EQ(comobs_in_use(), 1 + c.made);
        EXPECT_EQ(ERROR_num_errors, 0);
    }
    // A party member breaks into nothing.
    CombatParticipant& member = party_at(1, party_test::character_record(CHARACTER_TYPE_PARTY), 0, 4);
    uint32_t list[8];
    EXPECT_EQ(Split_sprite_into_particles(at(member), 3, 3, list, 8), 0);
}

TEST_F(Particles, FullPoolReturnsZeroWithTheErrorStackAsBefore) {
    const uint32_t monster = monster_showing({10, 10});
    ERROR_PushError(nullptr, "earlier", 0, nullptr);
    const std::string before = error_stack();
    fill_comobs(2);
    uint32_t list[600] = {};
    EXPECT_EQ(Split_sprite_into_particles(monster, 1, 1, list, 600), 0);
    EXPECT_EQ(error_stack(), before);
    EXPECT_NE(list[1], 0u);  // the particles made stay
    EXPECT_EQ(list[2], 0u);
    // The frame's block was released: it can be freed.
    const uint32_t graphics = COMOB_at(Monster_participants[0].comob)->Graphics;
    EXPECT_EQ(MEM_ClaimPointer(graphics) != 0, true);
    MEM_ReleasePointer(graphics);
}

TEST_F(Particles, PixelHitsOnlyStrictlyInsideOnVisiblePixels) {
    // 4 x 2 at size 100, rectangle (0, 200) - (400, 0).
    const uint32_t monster = monster_showing({4, 2, {0, 1, 1, 1, 1, 1, 0, 1}});
    const uint32_t c = Monster_participants[0].comob;
    (void)monster;
    struct Case {
        const char* name;
        int32_t x, y;
        uint16_t hit;
    };
    const Case cases[] = {
        {"left edge", 0, 100, 0},     {"transparent pixel", 50, 150, 0}, {"visible pixel", 150, 150, 1},
        {"transparent, row 1", 250, 50, 0}, {"visible, row 1", 350, 50, 1}, {"right edge", 400, 100, 0},
        {"top edge", 200, 200, 0},    {"bottom edge", 200, 0, 0},        {"outside", -50, 100, 0},
    };
    for (const Case& k : cases) EXPECT_EQ(Test_COMOB_pixel_at_point(c, k.x, k.y), k.hit) << k.name;
    EXPECT_EQ(ERROR_num_errors, 0);
    EXPECT_EQ(Test_COMOB_pixel_at_point(Game_ToGame(&COMOB_pool[COMOB_COUNT - 1]) + sizeof(COMOB), 150, 150), 0);
    EXPECT_EQ(ERROR_num_errors, 1);  // error 13
}

TEST_F(Particles, LargestFrameOverAllFrames) {
    struct Case {
        const char* name;
        std::string block;
        uint16_t width, height;
    };
    std::string three = graphics_block({{10, 40}, {30, 20}, {5, 5}});
    three[5] = 2;  // the count says 2: the third frame is not looked at
    const Case cases[] = {
        {"10 x 40 and 30 x 20", graphics_block({{10, 40}, {30, 20}}), 30, 40},
        {"a count below the frames", three, 30, 40},
        {"no frames", std::string("\0\0\0\0\0\0", 6), 65535, 65535},
        {"a count past the block's end", std::string("\2\0\3\0\0\x09" "abcdef", 12), 2, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint32_t c = Add_COMOB();
        COMOB_at(c)->Graphics = handle_with(k.block);
        uint16_t w = 0, h = 0;
        Get_COMOB_max_frame_size(c, &w, &h);
        EXPECT_EQ(w, k.width);
        EXPECT_EQ(h, k.height);
    }
}

}  // namespace
