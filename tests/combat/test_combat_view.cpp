// The combat scene view: the projection and the squares, the scene
// rectangles, and whole frames of a fixture scene in every draw mode, read
// back pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "combat_fixture.h"
#include "src/debug.h"
#include "src/game_screens.h"
#include "src/data_loaders.h"
#include "src/ui/colours.h"
#include "src/xftypes.h"
#include "support/combat_view_reference.h"
#include "support/font_fixture.h"
#include "src/ui/ui_services.h"
#include "zk/error.h"
#include "zk/opm.h"

namespace {

using namespace combat_test;
using data_test::Bytes;

// The expected values fit one scheme: depth is Z / 100 + 148, and offsets are scaled by 148 /
// depth around the point (180, 96), with Y counted from 83 units up. For row 0, column 5 the depth
// is 276, so sx = 180 + 160 * 148 / 276 = 265 and sy = 96 + 83 * 148 / 276 = 140. A depth of 38 is
// still drawn; 37 is not.
TEST(CombatViewGeometry, Projection) {
    struct Case {
        const char* name;
        int32_t x, y, z;
        bool drawn;
        int32_t sx, sy, depth;
    };
    const Case cases[] = {
        {"the party's row", 0, 8300, -11000, true, 180, 96, 38},
        {"just in front of the near limit", 0, 8300, -11099, true, 180, 96, 38},
        {"behind the near limit", 0, 8300, -11100, false, 0, 0, 0},
        {"row 4", 0, 0, -12800, false, 0, 0, 0},
        {"X -99 truncates to the centre", -99, 8300, 0, true, 180, 96, 148},
        {"X 99 truncates to the centre", 99, 8300, 0, true, 180, 96, 148},
        {"X 100", 100, 8300, 0, true, 181, 96, 148},
        {"row 0, column 5", 16000, 0, 12800, true, 265, 140, 276},
        {"row 2, column 0 on the ground", -16000, 0, 0, true, 20, 179, 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t sx = 0, sy = 0, depth = 0;
        ASSERT_EQ(Project_scene_point(c.x, c.y, c.z, &sx, &sy, &depth), c.drawn ? 1 : 0);
        if (!c.drawn) continue;
        EXPECT_EQ(sx, c.sx);
        EXPECT_EQ(sy, c.sy);
        EXPECT_EQ(depth, c.depth);
    }
    // Rows 0 to 2 lie 6400 apart and row 4 continues that step at -12800, but row 3 stands at
    // -2133, a third of a step from row 2. Row -1 is the party's own line, narrower than the
    // field: its six columns run from -4000 to 4000 instead of -16000 to 16000.
    const int32_t expected[6][3] = {{-1, 1600 * 0 - 4000, -11000}, {0, 16000, 12800}, {1, 16000, 6400},
                                    {2, 16000, 0},                 {3, 16000, -2133}, {4, 16000, -12800}};
    for (const auto& e : expected) {
        int32_t x = 0, z = 0;
        Get_square_position(e[0] == -1 ? 0 : 5, int16_t(e[0]), &x, &z);
        EXPECT_EQ(x, e[1]) << "row " << e[0];
        EXPECT_EQ(z, e[2]) << "row " << e[0];
    }
    int32_t x = 0, z = 0;
    Get_square_position(5, -1, &x, &z);
    EXPECT_EQ(x, 4000);
    Get_square_position(0, 3, &x, &z);
    EXPECT_EQ(x, -16000);
}

// A 3 x 2 frame: 10 0 12 / 13 14 15 (one transparent pixel), then a 40 x 60 one.
Bytes fixture_graphics() {
    // Width and height are the first two words of a frame's six-byte header, low byte first; the
    // pixels follow row by row. The two frames differ in size, so taking the wrong one shows at
    // once.
    Bytes b = {3, 0, 2, 0, 0, 2, 10, 0, 12, 13, 14, 15, 40, 0, 60, 0, 0, 0};
    b.insert(b.end(), 40 * 60, 9);
    return b;
}

// Gives 1 to 7, which collides neither with the transparent 0 nor with the fixture's colours 9 to
// 15 or the 0xEE fill.
uint8_t background_pixel(int x, int y) { return uint8_t((x + 2 * y) % 7 + 1); }
// The two arguments weigh differently, so swapped indices show up: over background 1, source 10
// gives 13 in table 0, while the swapped pair would give 31. The table number adds 50 to separate
// the three tables.
uint8_t blend(int table, uint8_t t, uint8_t s) { return uint8_t(t * 3 + s + table * 50); }

class CombatView : public CombatTest {
protected:
    void SetUp() override {
        CombatTest::SetUp();
        // The tests compare the number of errors on the stack, so it must start empty.
        ERROR_ClearStack();
        // Level 0 keeps the counts box out of these frames.
        DebugLevel = 0;
        std::memcpy(saved_shading_, ShadingTables[0], sizeof saved_shading_);
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
        // The scene covers only 192 of the 240 rows; the fill makes any write below it visible.
        std::memset(pixels(), 0xEE, 360 * 240);
        Bytes back(360 * 192);
        for (int y = 0; y < 192; y++)
            for (int x = 0; x < 360; x++) back[size_t(y * 360 + x)] = background_pixel(x, y);
        Combat_background_data = handle_with(std::string(back.begin(), back.end()));
        const Bytes g = fixture_graphics();
        graphics_ = handle_with(std::string(g.begin(), g.end()));
    }
    void TearDown() override {
        OPM_Del(Game_ToGame(&Screen_OPM));
        std::memset(&Screen_OPM, 0, sizeof Screen_OPM);
        // The draw mode test overwrites the shared shading table, so it is put back for the tests
        // that follow.
        std::memcpy(ShadingTables[0], saved_shading_, sizeof saved_shading_);
        // One test frees this block itself, so the number is dropped here and not left for
        // anything later to use.
        Combat_background_data = 0;
        CombatTest::TearDown();
    }

    uint8_t* pixels() { return Game_ToHostAs<uint8_t>(Screen_OPM.data); }
    uint8_t pixel(int x, int y) { return pixels()[y * 360 + x]; }

    // The three blend tables (or only the first `tables`).
    uint32_t transparency(int tables) {
        std::string b(size_t(tables) * 65536, 0);
        // The background pixel selects the row of 256 and the pixel drawn over it the column; each
        // blend table takes 65536 bytes.
        for (int k = 0; k < tables; k++)
            for (int t = 0; t < 256; t++)
                for (int s = 0; s < 256; s++) b[size_t(k * 65536 + t * 256 + s)] = char(blend(k, uint8_t(t), uint8_t(s)));
        return handle_with(b);
    }

    // A COMOB at depth 0 whose frame's top left corner lands on (px, py).
    COMOB& place(uint16_t mode, int px, int py, uint16_t colour = 0) {
        // Reverses the projection at Z 0, where the scale is exactly 1. For (10, 10) X is -17000
        // and Y is 16900, which project back to 180 - 170 = 10 and 179 - 169 = 10.
        COMOB& c = *COMOB_at(Add_COMOB());
        c.Draw_mode = mode;
        c.X = (px - 180) * 100;
        c.Y = (179 - py) * 100;
        c.Size_X = c.Size_Y = 100;
        c.Graphics = graphics_;
        c.Colour = colour;
        return c;
    }

    uint32_t graphics_ = 0;
    uint8_t saved_shading_[256];
};

TEST_F(CombatView, FixtureSceneInEveryDrawMode) {
    Transparency_tables = transparency(3);
    // The first 256 bytes stay 0 and only the second table maps k to k + 100. Pixel 10 becomes 110
    // if the offset of 256 is honoured and 0 if it is ignored.
    std::string tables(512, 0);
    for (int k = 0; k < 256; k++) tables[size_t(256 + k)] = char(k + 100);
    const uint32_t colour_tables = handle_with(tables);
    for (int t = 0; t < 256; t++) ShadingTables[0][t] = uint8_t(t ^ 0x40);

    place(0, 10, 10);
    place(1, 20, 10, 0x177);  // the low byte
    COMOB& recoloured = place(2, 30, 10);
    recoloured.Colour_table = colour_tables;
    recoloured.Colour_table_offset = 256;
    // Mode 3 uses the frame only as a mask: where a pixel is not transparent, the background
    // already there goes through the table. Background 5 at (40, 10) becomes 0x45.
    COMOB& shaded = place(3, 40, 10);
    shaded.Colour_table_offset = Game_ToGame(ShadingTables[0]);  // no handle: the address
    place(4, 50, 10);
    place(7, 60, 10);
    place(8, 70, 10);
    // Modes 5, 6 and 9 get no graphics at all, and this is no error for them: mode 5 sets one
    // pixel, mode 6 a 2 x 2 square, and mode 9 leaves the background alone.
    place(5, 80, 10, 33).Graphics = 0;
    place(6, 90, 10, 34).Graphics = 0;
    place(9, 100, 10, 35);
    // A shadow one step nearer than its monster is still drawn under it.
    place(1, 110, 10, 70);  // the monster
    COMOB& shadow = place(1, 110, 10, 71);
    shadow.Owned = OWNED_SHADOW;
    // A smaller Z is nearer. The scale of 148 / 147 moves the shadow by less than a pixel (-70
    // becomes -70.5, truncated to -70), so both still cover (110, 10) and the draw order alone
    // decides the colour.
    shadow.Z = -100;
    // Equal Z: the later one covers the earlier.
    place(1, 120, 10, 60);
    place(1, 120, 10, 61);
    COMOB& scaled = place(0, 130, 10);
    // At 200 percent the 3 x 2 frame covers 6 x 4 pixels, x 130 to 135 and y 10 to 13, each source
    // pixel doubled.
    scaled.Size_X = scaled.Size_Y = 200;
    place(0, 140, 10).Frame = 5;        // out of range: frame 0, error 25
    place(0, 150, 10).Flags |= COMOB_HIDDEN;
    place(0, 160, 10).Graphics = 0;     // no block: error 25, nothing
    // The frame's first column falls off the screen, so x 0 shows its second column: transparent
    // in the upper row, 14 in the lower.
    place(0, -1, 20);                   // cut by the left edge
    place(0, 200, 191);                 // cut by the view's bottom
    COMOB& tiny = place(0, 170, 10);
    tiny.Size_X = 30;                   // 3 x 30 % truncates to 0
    const OPM before = Screen_OPM;

    Draw_combat_scene();

    // Counts every COMOB placed above, including the hidden one, the one without a block and the
    // one scaled to nothing.
    EXPECT_EQ(COMOB_drawn_count, 21);
    const auto bg = [](int x, int y) { return background_pixel(x, y); };
    struct Pixel {
        const char* what;
        int x, y;
        int value;
    };
    const Pixel expected[] = {
        {"mode 0", 10, 10, 10},      {"mode 0 transparent", 11, 10, bg(11, 10)},
        {"mode 0", 12, 11, 15},      {"mode 1", 20, 10, 0x77},
        {"mode 1 transparent", 21, 10, bg(21, 10)},
        {"mode 1", 22, 11, 0x77},    {"mode 2", 30, 10, 110},
        {"mode 2", 32, 11, 115},     {"mode 2 transparent", 31, 10, bg(31, 10)},
        {"mode 3", 40, 10, bg(40, 10) ^ 0x40},
        {"mode 3", 42, 11, bg(42, 11) ^ 0x40},
        {"mode 3 transparent", 41, 10, bg(41, 10)},
        {"mode 4", 50, 10, blend(0, bg(50, 10), 10)},
        {"mode 4", 52, 11, blend(0, bg(52, 11), 15)},
        {"mode 7", 60, 10, blend(1, bg(60, 10), 10)},
        {"mode 8", 72, 11, blend(2, bg(72, 11), 15)},
        {"mode 8 transparent", 71, 10, bg(71, 10)},
        {"mode 5", 80, 10, 33},      {"mode 5 one pixel", 81, 10, bg(81, 10)},
        {"mode 6", 90, 10, 34},      {"mode 6", 91, 11, 34},
        {"mode 6 2 x 2", 92, 10, bg(92, 10)},
        {"mode 9", 100, 10, bg(100, 10)},
        {"mode 9", 102, 11, bg(102, 11)},
        {"monster over its nearer shadow", 110, 10, 70},
        {"equal Z", 120, 10, 61},
        {"scaled top left", 130, 10, 10},
        {"scaled top right", 135, 10, 12},
        {"scaled bottom left", 130, 13, 13},
        {"scaled bottom right", 135, 13, 15},
        {"scaled size", 136, 13, bg(136, 13)},
        {"frame out of range", 140, 10, 10},
        {"hidden", 150, 10, bg(150, 10)},
        {"no graphics", 160, 10, bg(160, 10)},
        {"cut left, transparent", 0, 20, bg(0, 20)},
        {"cut left", 1, 20, 12},     {"cut left", 0, 21, 14},
        {"cut at the bottom", 200, 191, 10},
        {"below the view", 200, 192, 0xEE},
        {"truncated to nothing", 170, 10, bg(170, 10)},
        {"background", 300, 150, bg(300, 150)},
        {"background's last pixel", 359, 191, bg(359, 191)},
    };
    for (const Pixel& p : expected) EXPECT_EQ(+pixel(p.x, p.y), p.value) << p.what << " at " << p.x << ", " << p.y;
    // The list is left sorted by depth (farthest first), the clip rectangle as it was.
    for (int i = 1; i < COMOB_drawn_count; i++) EXPECT_GE(+COMOB_at(COMOB_list[i - 1])->Z, +COMOB_at(COMOB_list[i])->Z);
    // Drawing may change the screen's pixel map description on the way, but must hand it back byte
    // for byte.
    EXPECT_EQ(std::memcmp(&before, &Screen_OPM, sizeof before), 0);
    std::vector<std::pair<uint16_t, uint16_t>> errors;
    for (uint16_t i = 0; i < ERROR_num_errors; i++) {
        const auto* r = reinterpret_cast<const GameErrorRecord*>(ERROR_stack[i].data);
        errors.emplace_back(r->code, r->line);
    }
    // The two records come from the frame out of range and the missing block; the other odd cases
    // pass without an error.
    EXPECT_EQ(errors, (std::vector<std::pair<uint16_t, uint16_t>>{{25, 220}, {25, 220}}));
    // Claims taken on the blocks while drawing must be given back, also where a COMOB is cut or
    // skipped.
    EXPECT_EQ(MEM_HandleRecord(graphics_)->claims, 0);
    EXPECT_EQ(MEM_HandleRecord(Transparency_tables)->claims, 0);
    EXPECT_EQ(MEM_HandleRecord(colour_tables)->claims, 0);
}

TEST_F(CombatView, MonsterFrameAtRowZeroColumnFive) {
    COMOB& c = *COMOB_at(Add_COMOB());
    int32_t square_x = 0, square_z = 0;
    Get_square_position(5, 0, &square_x, &square_z);
    c.X = square_x;
    c.Z = square_z;
    c.Size_X = c.Size_Y = 100;
    c.Hotspot_X = 50;
    c.Hotspot_Y = 100;
    c.Graphics = graphics_;
    c.Frame = 1;  // 40 x 60 of colour 9
    Draw_combat_scene();
    // 21 x 32 from (255, 108).
    EXPECT_EQ(pixel(255, 108), 9);
    EXPECT_EQ(pixel(275, 139), 9);
    EXPECT_EQ(pixel(254, 108), background_pixel(254, 108));
    EXPECT_EQ(pixel(276, 139), background_pixel(276, 139));
    EXPECT_EQ(pixel(255, 107), background_pixel(255, 107));
    EXPECT_EQ(pixel(255, 140), background_pixel(255, 140));
    int32_t left, top, right, bottom;
    Get_COMOB_rect(Game_ToGame(&c), &left, &top, &right, &bottom);
    // Scene rectangles are unscaled, 100 units to a pixel: 16000 plus and minus 2000 across, and
    // 6000 down to 0.
    EXPECT_EQ(std::vector<int32_t>({left, top, right, bottom}), std::vector<int32_t>({14000, 6000, 18000, 0}));
    // An address that belongs to no COMOB still fills in the rectangle, with a fixed 100 x 100
    // one.
    Get_COMOB_rect(4, &left, &top, &right, &bottom);
    EXPECT_EQ(std::vector<int32_t>({left, top, right, bottom}), std::vector<int32_t>({0, 0, 100, -100}));

    // The participants' rectangles and centres.
    CombatParticipant& member = party_at(1, fighter(), 0, 3);
    CombatParticipant& wolf = monster_at(1, monster(), 5, 0);
    wolf.comob = Game_ToGame(&c);
    int32_t x, y, z;
    Get_participant_centre(at(member), &x, &y, &z);
    // The member is measured on the party's row -1, not on its square's row 3, so column 0 gives X
    // -4000. Its rectangle reaches 2500 to every side of the centre.
    EXPECT_EQ(std::vector<int32_t>({x, y, z}), std::vector<int32_t>({-4000, 8000, -10999}));
    Get_participant_rect(at(member), &left, &top, &right, &bottom);
    EXPECT_EQ(std::vector<int32_t>({left, top, right, bottom}), std::vector<int32_t>({-6500, 10500, -1500, 5500}));
    Get_participant_centre(at(wolf), &x, &y, &z);
    // The centre is at three quarters of the monster's height, 4500 of 6000, and one unit nearer
    // than its COMOB.
    EXPECT_EQ(std::vector<int32_t>({x, y, z}), std::vector<int32_t>({16000, 4500, 12799}));
    Get_participant_rect(at(wolf), &left, &top, &right, &bottom);
    EXPECT_EQ(std::vector<int32_t>({left, top, right, bottom}), std::vector<int32_t>({14000, 6000, 18000, 0}));
}

TEST_F(CombatView, EmptySceneIsTheBackgroundAndShortTablesDrawNothing) {
    Draw_combat_scene();
    for (int y = 0; y < 192; y++)
        for (int x = 0; x < 360; x++) ASSERT_EQ(pixel(x, y), background_pixel(x, y)) << x << ", " << y;
    EXPECT_EQ(pixel(0, 192), 0xEE);
    EXPECT_EQ(ERROR_num_errors, 0);

    // Two blend tables only: mode 8's lies past the block.
    Transparency_tables = transparency(2);
    place(7, 60, 10);
    place(8, 70, 10);
    // A colour table offset past its block draws nothing either.
    COMOB& recoloured = place(2, 30, 10);
    recoloured.Colour_table = handle_with(std::string(256, 1));
    // The table would end at byte 257 of a 256-byte block. It is refused as a whole, even though
    // the entries these pixels need lie inside the block.
    recoloured.Colour_table_offset = 1;
    Draw_combat_scene();
    EXPECT_EQ(pixel(60, 10), blend(1, background_pixel(60, 10), 10));
    EXPECT_EQ(pixel(70, 10), background_pixel(70, 10));
    EXPECT_EQ(pixel(30, 10), background_pixel(30, 10));
    EXPECT_EQ(ERROR_num_errors, 0);
}

// The first frame of a battle on background 2, loaded from COMBACK0 as the
// combat start loads it: the reference is the file's sub-file alone.
TEST_F(CombatView, FirstFrameIsTheBackgroundSubfile) {
    Bytes back(360 * 192);
    // The values run from 1 to 191 and vary along the row, so a shifted picture or the flat first
    // sub-file cannot pass for this one.
    for (size_t i = 0; i < back.size(); i++) back[i] = uint8_t((i * 13 + i / 360) % 191 + 1);
    put_library("XLDLIBS/COMBACK0.XLD", {Bytes(360 * 192, 5), back});
    mount();
    // The handle is about to be replaced, so the block made by SetUp has to be freed first.
    MEM_FreeMemory(Combat_background_data);
    Combat_background_data = Load_subfile(FT_COMBAT_BACKGROUND, 2);
    ASSERT_NE(Combat_background_data, 0u);
    Draw_combat_scene();
    const std::vector<uint8_t> screen(pixels(), pixels() + 360 * 240);
    EXPECT_EQ(combat_view_reference::background_mismatches(screen, std::string(back.begin(), back.end())), 0);
    // A counter-check that the comparison can fail at all.
    EXPECT_GT(combat_view_reference::background_mismatches(screen, std::string(360 * 192, 5)), 0);  // not sub-file 1
    MEM_FreeMemory(Combat_background_data);
}

// At debug level 1 the counts go into a box of colour 192 in the status
// area's pixel map.
class CombatViewDebug : public font_fixture::Fonts {};

TEST_F(CombatViewDebug, CountsBoxInTheStatusArea) {
    comob_test::Reset_COMOB_world();
    // The status area is a global pixel map, so it is kept and put back after the test has pointed
    // it at its own memory.
    const OPM saved = Status_area_OPM;
    uint8_t* band = static_cast<uint8_t*>(x86_malloc(360 * 48));
    std::memset(band, 7, 360 * 48);
    ASSERT_EQ(OPM_New(360, 48, 1, Game_ToGame(&Status_area_OPM), Game_ToGame(band)), 1);
    for (int i = 0; i < 12; i++) Add_COMOB();
    const uint16_t level = DebugLevel;
    // Nothing clears the band between the rounds, so level 1 must come last; a box drawn earlier
    // would stay and spoil the checks for the other levels.
    for (const uint16_t l : {uint16_t(0), uint16_t(0xFFFF), uint16_t(1)}) {
        DebugLevel = l;
        Draw_combat_scene();
        EXPECT_EQ(band[3 * 360 + 181] == 192, l == 1) << l;
    }
    DebugLevel = level;
    const auto at = [&](int x, int y) { return band[y * 360 + x]; };
    // Together with the probe above, these points fix the box at x 181 to 280 and y 3 to 46.
    EXPECT_EQ(at(180, 3), 7);
    EXPECT_EQ(at(280, 46), 192);
    EXPECT_EQ(at(281, 46), 7);
    EXPECT_EQ(at(280, 47), 7);
    int ink = 0;
    // Counts pixels inside the box that are not its fill colour, which are those of the printed
    // text.
    for (int y = 4; y < 22; y++)
        for (int x = 182; x < 280; x++) ink += at(x, y) != 192;
    EXPECT_GT(ink, 40);  // both lines printed
    // The pixel map is deleted while it still describes the band; only then is the saved one
    // restored and the memory freed.
    OPM_Del(Game_ToGame(&Status_area_OPM));
    Status_area_OPM = saved;
    x86_free(band);
}

}  // namespace
