// Colours and palette, and the picture decoder, over palette and picture
// libraries built in the test's own data directory.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "src/data_fixture.h"
#include "src/gfx_put.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/memory_setup.h"
#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "ui/ilbm_encoder.h"
#include "zk/opm.h"

namespace {

using data_test::Bytes;
using data_test::error_lines;

// 64 interface triplets / 192 palette triplets, seeded.
Bytes triplets(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size_t(n) * 3);
    for (auto& v : b) v = uint8_t(rng());
    return b;
}

class Palette : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        std::memset(&Current_palette, 0, sizeof Current_palette);
        Palette_blend = PaletteBlend{};
        Palette_changed = 0;
    }
    void install(const Bytes& interface_colours, const std::vector<Bytes>& palettes) {
        if (!interface_colours.empty()) put_bytes("XLDLIBS/PALETTE.000", interface_colours);
        if (!palettes.empty()) put_library("XLDLIBS/PALETTE0.XLD", palettes);
        mount();
    }
    static std::array<uint8_t, 3> colour(int i) {
        return {Current_palette.colours[i][0], Current_palette.colours[i][1], Current_palette.colours[i][2]};
    }
};

// The nearest colour by brute force (squared distance; allowed colours only).
int nearest(int r, int g, int b) {
    int best = -1;
    long best_d = 0;
    for (int i = 0; i < 256; i++) {
        if (GFX_ColourExclusion[i]) continue;
        const uint8_t* c = Current_palette.colours[i];
        const long d = long(c[0] - r) * (c[0] - r) + long(c[1] - g) * (c[1] - g) + long(c[2] - b) * (c[2] - b);
        if (best < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

TEST_F(Palette, LoadBuildsFlagsAndShadingTablesLikeABruteForceModel) {
    const Bytes ui = triplets(64, 1);
    std::vector<Bytes> palettes;
    for (uint32_t s = 0; s < 3; s++) palettes.push_back(triplets(192, 10 + s));
    install(ui, palettes);
    Init_colours();
    EXPECT_TRUE(error_lines().empty());
    for (int i = 0; i < 192; i++) EXPECT_EQ(colour(i), (std::array<uint8_t, 3>{0, 0, 0}));
    for (int i = 0; i < 64; i++) EXPECT_EQ(0, std::memcmp(Current_palette.colours[192 + i], &ui[3 * i], 3));

    for (uint16_t n : {1, 2, 3}) {
        Palette_changed = 0;
        ASSERT_EQ(Load_palette(n), 1);
        EXPECT_EQ(Palette_number, n);
        EXPECT_EQ(Palette_changed, 1);
        for (int i = 0; i < 192; i++) ASSERT_EQ(0, std::memcmp(Current_palette.colours[i], &palettes[n - 1][3 * i], 3));
        for (int i = 0; i < 64; i++) ASSERT_EQ(0, std::memcmp(Current_palette.colours[192 + i], &ui[3 * i], 3));
        // Palettes 1 and 2 flag their cycling ranges; 193 always.
        for (int c = 0; c < 256; c++) {
            const bool flagged = c == 193 || (n <= 2 && ((c >= 153 && c <= 159) || (c >= 176 && c <= 191)));
            ASSERT_EQ(GFX_ColourExclusion[c] != 0, flagged) << n << " " << c;
        }
        for (int t = 0; t < SHADING_TABLE_COUNT; t++) {
            const uint8_t* s = Shading_targets[t];
            for (int c = 0; c < 256; c++) {
                const uint8_t* p = Current_palette.colours[c];
                const int want = nearest(Mix_component(p[0], s[0], s[3]), Mix_component(p[1], s[1], s[3]),
                                         Mix_component(p[2], s[2], s[3]));
                const uint8_t* got = Current_palette.colours[ShadingTables[t][c]];
                const uint8_t* exp = Current_palette.colours[want];
                // Equally near colours may differ in index, never in distance.
                const int mr = Mix_component(p[0], s[0], s[3]), mg = Mix_component(p[1], s[1], s[3]),
                          mb = Mix_component(p[2], s[2], s[3]);
                auto dist = [&](const uint8_t* q) {
                    return long(q[0] - mr) * (q[0] - mr) + long(q[1] - mg) * (q[1] - mg) + long(q[2] - mb) * (q[2] - mb);
                };
                ASSERT_EQ(dist(got), dist(exp)) << "table " << t << " colour " << c;
                ASSERT_EQ(GFX_ColourExclusion[ShadingTables[t][c]], 0);
            }
        }
    }
}

// Every palette number with ranges of its own, and one without: the colours
// the nearest-colour search leaves out after loading it, and the ranges one
// cycling step turns (2D: the palette's colours, 3D: the 3D view's shading
// tables, in the order given).
TEST_F(Palette, EachPaletteFlagsAndCyclesItsOwnRanges) {
    std::vector<Bytes> palettes;
    for (uint32_t s = 0; s < 55; s++) palettes.push_back(triplets(192, 20 + s));
    install(triplets(64, 1), palettes);
    Init_colours();
    MapInfo.is_3d = 1;
    MapInfo.light_mode = 0;
    Init_lab_file_types();
    Lab_shade_tables_handle = MEM_Allocate(LAB_SHADE_TABLE_SIZE, 0, Game_ToGame(&Shade_table_type));
    ASSERT_NE(Lab_shade_tables_handle, 0u);
    struct Range {
        uint16_t first, count;
    };
    struct Case {
        uint16_t number;
        std::vector<Range> flagged, cycled_2d, cycled_3d;
    };
    const std::vector<Range> rich = {{153, 7}, {176, 5}, {181, 11}}, dungeon = {{64, 4}, {68, 12}},
                             cave = {{176, 4}, {180, 12}};
    const Case cases[] = {
        {1, rich, rich, {}},
        {2, rich, rich, {}},
        {47, rich, rich, {}},
        {6, {{176, 16}}, {{176, 5}, {181, 11}}, {}},
        {26, {{180, 12}}, {{180, 4}, {184, 4}, {188, 4}}, {}},
        {31, {{16, 64}}, {{16, 64}}, {}},
        {3, {}, {}, dungeon},
        {55, {}, {}, dungeon},
        {14, {}, {}, cave},
        {25, {}, {}, cave},
        {49, {}, {}, cave},
        {51, {}, {}, cave},
        {15, {}, {}, {{88, 8}}},
        {4, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(Load_palette(c.number), 1);
        for (int colour = 0; colour < 256; colour++) {
            bool flagged = colour == 193;
            for (const Range& r : c.flagged) flagged |= colour >= r.first && colour < r.first + r.count;
            ASSERT_EQ(GFX_ColourExclusion[colour] != 0, flagged) << colour;
        }
        static PaletteRecord want;
        want = Current_palette;
        for (const Range& r : c.cycled_2d) Cycle_palette_colours(Game_ToGame(&want), r.first, r.count);
        // The 3D ranges turn the shading tables (identity rows here), not the palette.
        uint8_t* tables = Game_ToHostAs<uint8_t>(Get_3D_shade_tables_address());
        for (int row = 0; row < 64; row++)
            for (int colour = 0; colour < 256; colour++) tables[row * 256 + colour] = uint8_t(colour);
        uint8_t turned[256];
        for (int colour = 0; colour < 256; colour++) turned[colour] = uint8_t(colour);
        for (const Range& r : c.cycled_3d) {
            const uint8_t last = turned[r.first + r.count - 1];
            std::memmove(turned + r.first + 1, turned + r.first, r.count - 1u);
            turned[r.first] = last;
        }
        Cycle_palette_ranges();
        EXPECT_EQ(0, std::memcmp(&Current_palette, &want, sizeof want));
        for (int row = 0; row < 63; row++) ASSERT_EQ(0, std::memcmp(tables + row * 256, turned, 256)) << row;
        for (int colour = 0; colour < 256; colour++) ASSERT_EQ(tables[63 * 256 + colour], colour);
    }
    MEM_FreeMemory(Lab_shade_tables_handle);
    Lab_shade_tables_handle = 0;
    MapInfo.is_3d = 0;
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(Palette, MixingRuleTruncatesAsTheTwoExamplesShow) {
    EXPECT_EQ(Mix_component(0, 255, 10), 26);    // white 10 %: 255 - 229
    EXPECT_EQ(Mix_component(200, 0, 50), 100);
    EXPECT_EQ(Mix_component(100, 0, 50), 50);
    EXPECT_EQ(Mix_component(51, 0, 50), 25);     // 25.5 truncated
    EXPECT_EQ(Mix_component(77, 255, 0), 77);
    EXPECT_EQ(Mix_component(77, 255, 100), 255);
    // Table 5 maps black to the colour nearest (26, 26, 26); table 0 maps
    // (200, 100, 51) to the one nearest (100, 50, 25).
    install(Bytes(64 * 3, 0), {});
    Init_colours();
    Current_palette.colours[0][0] = Current_palette.colours[0][1] = Current_palette.colours[0][2] = 0;
    const uint8_t grey[3] = {26, 26, 26}, near_grey[3] = {27, 27, 27}, brown[3] = {200, 100, 51},
                  half[3] = {100, 50, 25}, off[3] = {100, 50, 26};
    std::memcpy(Current_palette.colours[10], near_grey, 3);
    std::memcpy(Current_palette.colours[11], grey, 3);
    std::memcpy(Current_palette.colours[12], brown, 3);
    std::memcpy(Current_palette.colours[13], off, 3);
    std::memcpy(Current_palette.colours[14], half, 3);
    Update_palette();
    EXPECT_EQ(ShadingTables[5][0], 11);
    EXPECT_EQ(ShadingTables[0][12], 14);
}

TEST_F(Palette, MissingAndShortFilesReportAndKeepThePalette) {
    // Interface palette of 10 triplets: those read, the rest black, reported.
    Bytes ui = triplets(10, 3);
    ui.push_back(0xAB);  // a lone byte that is no triplet
    install(ui, {triplets(192, 4), triplets(191, 5)});
    Init_colours();
    ASSERT_EQ(error_lines().size(), 1u);
    for (int i = 0; i < 10; i++) EXPECT_EQ(0, std::memcmp(Current_palette.colours[192 + i], &ui[3 * i], 3));
    for (int i = 10; i < 64; i++) EXPECT_EQ(colour(192 + i), (std::array<uint8_t, 3>{0, 0, 0}));

    ASSERT_EQ(Load_palette(1), 1);
    const PaletteRecord before = Current_palette;
    for (uint16_t bad : {2, 9}) {  // short sub-file, missing sub-file
        ERROR_ClearStack();
        EXPECT_EQ(Load_palette(bad), 0);
        const auto lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("File access error."), std::string::npos) << lines.back();
        EXPECT_EQ(Palette_number, 1);
        EXPECT_EQ(0, std::memcmp(&before, &Current_palette, sizeof before));
    }
}

TEST_F(Palette, CyclingBlendsAndOutput) {
    install(triplets(64, 7), {triplets(192, 8)});
    Init_colours();
    ASSERT_EQ(Load_palette(1), 1);
    PaletteRecord a = Current_palette;
    // 176-180 rotate up: old 180 to 176.
    Cycle_palette_colours(Game_ToGame(&Current_palette), 176, 5);
    EXPECT_EQ(0, std::memcmp(Current_palette.colours[176], a.colours[180], 3));
    for (int i = 177; i <= 180; i++) EXPECT_EQ(0, std::memcmp(Current_palette.colours[i], a.colours[i - 1], 3));
    EXPECT_EQ(0, std::memcmp(Current_palette.colours[175], a.colours[175], 3));
    EXPECT_EQ(0, std::memcmp(Current_palette.colours[181], a.colours[181], 3));

    // Blend_palettes: 0 gives A (no change when already A), 100 gives B.
    Current_palette = a;
    PaletteRecord b = a;
    for (int i = 0; i < 256; i++) b.colours[i][0] = uint8_t(255 - a.colours[i][0]);
    EXPECT_EQ(Blend_palettes(0, 256, 0, Game_ToGame(&a), Game_ToGame(&b)), 0);
    EXPECT_EQ(Blend_palettes(10, 5, 100, Game_ToGame(&a), Game_ToGame(&b)), 1);
    EXPECT_EQ(Current_palette.colours[12][0], b.colours[12][0]);
    EXPECT_EQ(Current_palette.colours[9][0], a.colours[9][0]);

    // Output: the blend applies to the screen copy only.
    Current_palette = a;
    Set_palette_blend(0, 128, 255, 255, 255, 50);
    Output_palette();
    EXPECT_EQ(Screen_palette.count, 256u);
    EXPECT_EQ(Screen_palette.colours[3][1], Mix_component(a.colours[3][1], 255, 50));
    EXPECT_EQ(0, std::memcmp(Screen_palette.colours[200], a.colours[200], 3));
    EXPECT_EQ(0, std::memcmp(&Current_palette, &a, sizeof a));
}

// ---- Pictures -------------------------------------------------------------------------------

class Pictures : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        Init_game_file_types();
        std::memset(&Current_palette, 0, sizeof Current_palette);
        target_ = OPM{};
        ASSERT_EQ(OPM_New(40, 30, 1, Game_ToGame(&target_), 0), 1);
    }
    void TearDown() override {
        Free_picture();
        OPM_Del(Game_ToGame(&target_));
        DataDir::TearDown();
    }
    uint32_t target() { return Game_ToGame(&target_); }
    uint8_t pixel(int x, int y) { return Game_ToHostAs<uint8_t>(target_.data)[y * target_.bytes_per_line + x]; }
    uint32_t decode(const Bytes& file, int x = 0, int y = 0) {
        const uint32_t h = handle_with(std::string(file.begin(), file.end()));
        Decode_ILBM_picture(target(), int16_t(x), int16_t(y), h);
        return h;
    }
    static inline OPM target_;  // in game memory: the fixture itself is not
};

Bytes pattern(int w, int h, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes p(size_t(w) * h);
    for (auto& v : p) v = (rng() % 4 == 0) ? uint8_t(rng()) : uint8_t(7);  // runs and noise
    return p;
}

TEST_F(Pictures, PlainAndByteRun1DecodeExactlyWithTheirColours) {
    for (bool packed : {false, true}) {
        const Bytes px = pattern(13, 9, packed ? 2 : 1);
        Bytes cmap = triplets(256, 3);
        std::memset(&Current_palette, 0, sizeof Current_palette);
        Current_palette.colours[200][0] = 99;
        const uint32_t h = decode(ilbm::encode(13, 9, px, cmap, packed), 5, 4);
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 13; x++) ASSERT_EQ(pixel(5 + x, 4 + y), px[y * 13 + x]) << packed << x << y;
        EXPECT_EQ(pixel(4, 4), 0);
        EXPECT_EQ(pixel(18, 4), 0);
        for (int i = 0; i < 192; i++) ASSERT_EQ(0, std::memcmp(Current_palette.colours[i], &cmap[3 * i], 3));
        EXPECT_EQ(Current_palette.colours[200][0], 99);  // the interface colours stay
        uint16_t size[2];
        Get_ILBM_size(h, Game_ToGame(&size[0]), Game_ToGame(&size[1]));
        EXPECT_EQ(size[0], 13);
        EXPECT_EQ(size[1], 9);
        EXPECT_TRUE(error_lines().empty());
        MEM_FreeMemory(h);
    }
}

TEST_F(Pictures, ControlBytesAndRunsPastTheRowEnd) {
    // Row 0: literal 3 (control 2), then 0x80 no-op, then a run of 3 (0xFE);
    // row 1: a run of 6 that spills 2 columns past a 4-wide row, no wrap.
    const Bytes body = {2, 1, 2, 3, 0x80, 0xFE, 9, 0xFB, 5};
    decode(ilbm::with_body(4, 2, 1, body));
    // Row 0 has 6 pixels (3 + 3): 1 2 3 9 | 9 9 spill right of the picture.
    const uint8_t row0[] = {1, 2, 3, 9, 9, 9, 0};
    const uint8_t row1[] = {5, 5, 5, 5, 5, 5, 0};
    for (int x = 0; x < 7; x++) {
        EXPECT_EQ(pixel(x, 0), row0[x]) << x;
        EXPECT_EQ(pixel(x, 1), row1[x]) << x;
    }
    EXPECT_EQ(pixel(0, 2), 0);
    // No colour map: reported, palette untouched.
    EXPECT_EQ(error_lines().size(), 1u);
}

TEST_F(Pictures, BrokenFilesAreReportedAndNeverReadPastTheData) {
    const Bytes px = pattern(6, 4, 9);
    const Bytes good = ilbm::encode(6, 4, px, triplets(192, 9), false);
    const size_t bmhd = 12;
    // A header cut before its compression byte.
    Bytes cut(good.begin(), good.begin() + bmhd + 15);
    // No BODY tag, no BMHD tag.
    Bytes no_body = good;
    for (size_t i = 0; i + 4 <= no_body.size(); i++)
        if (!std::memcmp(&no_body[i], "BODY", 4)) no_body[i] = 'X';
    Bytes no_header = good;
    no_header[bmhd] = 'X';
    for (const Bytes& f : {cut, no_body, no_header}) {
        target_.flags &= ~OPM_FLAG_CHANGED;
        const uint32_t h = decode(f);
        EXPECT_FALSE(target_.flags & OPM_FLAG_CHANGED);
        const auto lines = error_lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("Strange LBM data."), std::string::npos);
        MEM_FreeMemory(h);
    }
    // Every cut of the file stops where its data ends: the bytes after it
    // (the rest of the good file) never show in the picture.
    auto* copy = static_cast<uint8_t*>(x86_malloc(good.size()));
    std::memcpy(copy, good.data(), good.size());
    for (size_t n = 0; n <= good.size(); n++) {
        std::memset(Game_ToHost(target_.data), 0, 40 * 30);
        Decode_ILBM_body(target(), 0, 0, Game_ToGame(copy), uint32_t(n));
        // The body chunk is last: pixels up to the cut, black after it.
        const size_t first = good.size() - 6 * 4;
        const size_t drawn = n > first ? n - first : 0;
        for (size_t i = 0; i < 6 * 4; i++) ASSERT_EQ(pixel(int(i % 6), int(i / 6)), i < drawn ? px[i] : 0) << n;
        error_lines();
    }
    x86_free(copy);
    // The tag in the last 4 bytes is not found; one byte earlier it is.
    const char tail[] = "xxxxBODY";
    EXPECT_EQ(Find_IFF_chunk(Game_ToGame(tail), 8, Game_ToGame("BODY")), 0u);
    EXPECT_EQ(Find_IFF_chunk(Game_ToGame(tail), 9, Game_ToGame("BODY")), Game_ToGame(tail) + 4);
}

TEST_F(Pictures, LoadShowFreeAndThePictureFollowsItsBlock) {
    const Bytes px = pattern(20, 10, 5);
    const Bytes empty_colours = triplets(192, 8);
    put_library("XLDLIBS/PICTURE0.XLD",
                {ilbm::encode(20, 10, px, triplets(192, 6), true), ilbm::encode(0, 10, {}, empty_colours, true)});
    mount();
    Load_picture(1);
    ASSERT_NE(Picture_handle, 0u);
    EXPECT_EQ(claimed_handles(), 0);
    // Moving blocks around re-points the picture's map (with MEM_STRESS every
    // allocation moves unclaimed blocks).
    std::vector<uint32_t> filler;
    for (int i = 0; i < 20; i++) filler.push_back(MEM_AllocDefault(1000 + i * 37));
    for (uint32_t f : filler) MEM_FreeMemory(f);
    const uint32_t data = Picture_OPM.data;
    EXPECT_EQ(data, MEM_GetPointer(Picture_handle));

    // Centred: (40 - 20) / 2, (30 - 10) / 2; a rectangle narrower than the picture starts at its edge.
    Show_picture(target(), 0, 0, 40, 30);
    for (int y = 0; y < 10; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(pixel(10 + x, 10 + y), px[y * 20 + x]);
    Show_picture(target(), 3, 0, 10, 30);
    EXPECT_EQ(pixel(3, 10), px[0]);
    Free_picture();
    EXPECT_EQ(Picture_handle, 0u);
    Show_picture(target(), 0, 0, 40, 30);  // nothing, no crash
    EXPECT_EQ(allocated_handles(), 0);

    // A picture 0 pixels wide: no picture, but its colours are loaded.
    Load_picture(2);
    EXPECT_EQ(Picture_handle, 0u);
    for (int i = 0; i < 192; i++) ASSERT_EQ(0, std::memcmp(Current_palette.colours[i], &empty_colours[3 * i], 3)) << i;
    EXPECT_TRUE(error_lines().empty());
    EXPECT_EQ(allocated_handles(), 0);

    // A sub-file that does not exist: reported, no picture.
    Load_picture(7);
    EXPECT_EQ(Picture_handle, 0u);
    EXPECT_FALSE(error_lines().empty());
}

}  // namespace
