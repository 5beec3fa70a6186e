// The automap picture: its size, the frame and parchment against a model of
// the generator, the squares, events, NPCs and locations of the four passes
// by reveal bits and debug modes, the floor tiles and palette against a
// model of the reduction, and the per-frame drawing read back from the view.
#include <gtest/gtest.h>

#include "automap_screen_fixture.h"
#include "src/debug.h"
#include "src/gfx_put.h"
#include "src/map/lab_data.h"
#include "src/map/npc_sight.h"
#include "src/scroll.h"
#include "zk/opm.h"

namespace {

using namespace automap_test;

// Each side is the map plus 8 cells, rounded up to a multiple of 4, and at least 48 by 24. When
// the two sides come out equal the width grows by 4. The origin centres the map and rounds down:
// 41 columns give 49, rounded up to 52, and (52 - 41) / 2 = 5.
TEST(AutomapPictureSize, WidthHeightAndOrigin) {
    struct Case {
        uint16_t mw, mh, w, h, ox, oy;
    } cases[] = {
        {40, 16, 48, 24, 4, 4},   // the standard frame
        {40, 40, 52, 48, 6, 4},   // 48 x 48 widened: the sides are never equal
        {41, 16, 52, 24, 5, 4},   // one column more than the frame allows
        {10, 10, 48, 24, 19, 7},  // a small map centred
        {16, 40, 52, 48, 18, 4},  // equal by the map's height
        {255, 1, 264, 24, 4, 11},
    };
    for (const Case& c : cases) {
        uint16_t w, h, ox, oy;
        Automap_picture_size(c.mw, c.mh, 360, 192, &w, &h, &ox, &oy);
        // Comparing the four results as one vector makes a failure print them together, next to
        // the map size that produced them.
        EXPECT_EQ(std::vector<int>({w, h, ox, oy}), std::vector<int>({c.w, c.h, c.ox, c.oy})) << c.mw << "x" << c.mh;
    }
}

// Offsets are running sums of 256-byte frames, so the gaps show the frame counts. From 8 to 9 is
// 0x400, or four frames, and from 18 to 19 is 0x800, or eight. The last check ties the end of
// marker 19 to the start of the party's head, so a changed frame count anywhere before it shows up
// here.
TEST(AutomapMarkers, FramesAndOffsets) {
    Compute_automap_marker_offsets();
    EXPECT_EQ(Automap.marker_offsets[2], 0x9000u);
    EXPECT_EQ(Automap.marker_offsets[8], 0xA800u);
    EXPECT_EQ(Automap.marker_offsets[9], 0xAC00u);
    EXPECT_EQ(Automap.marker_offsets[17], 0xB400u);
    EXPECT_EQ(Automap.marker_offsets[18], 0xB500u);
    EXPECT_EQ(Automap.marker_offsets[19], 0xBD00u);
    EXPECT_EQ(Automap.marker_offsets[19] + 256 * Automap_marker_frames(19), AUTOMAP_PARTY_HEAD);
}

// The frame and parchment as the rules describe them: sections and corners at
// fixed places, then edge and parchment blocks chosen by the generator.
std::vector<uint16_t> model_background(uint32_t map, int w, int h) {
    std::vector<uint16_t> t(size_t(w) * h, 0);
    // Tile numbers run down each column before moving right, while the picture is stored row by
    // row. In a corner of 4 by 10 the cell at column 1, row 0 is therefore base + 10, not base +
    // 1.
    auto block = [&](int base, int c0, int r0, int cols, int rows) {
        for (int c = 0; c < cols; c++)
            for (int r = 0; r < rows; r++) t[size_t(r0 + r) * w + c0 + c] = uint16_t(base + c * rows + r);
    };
    // The repeats are the weights of the variants: in tb variant 0 has three chances in eight and
    // variant 3 only one. Each variant takes 16 tiles, so the highest entries fill the ranges
    // exactly: top 256 to 319, bottom 320 to 383, left 384 to 431, right 432 to 479, parchment 480
    // to 559.
    const int tb[8] = {0, 0, 0, 1, 1, 2, 2, 3}, lr[8] = {0, 0, 0, 1, 1, 1, 2, 2};
    const int pa[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4};
    // The map number seeds the generator, and the unsigned arithmetic wraps modulo 2^32. Map 7
    // first yields 7 * 17 + 87 = 206; 206 & 7 is 6, tb[6] is 2, and the first top block starts at
    // tile 288.
    uint32_t v = map;
    auto next = [&] { return v = v * 17u + 87u; };
    const int corners[4][3] = {{0, 0, 0}, {88, w - 4, 0}, {128, 0, h - 10}, {216, w - 4, h - 10}};
    for (const auto& c : corners) block(c[0], c[1], c[2], 4, 10);
    const int sections[4][3] = {{40, 4, 0}, {64, w - 10, 0}, {168, 4, h - 4}, {192, w - 10, h - 4}};
    for (const auto& p : sections) block(p[0], p[1], p[2], 6, 4);
    // Every block takes one draw from the shared state, so the order of these loops is part of the
    // result: top, bottom, left, right, then parchment row by row. Swapping two loops or drawing
    // once more changes all the blocks that follow. A width of 48 gives seven blocks here, at
    // columns 10 to 34.
    for (int c = 10; c + 4 <= w - 10; c += 4) block(256 + 16 * tb[next() & 7], c, 0, 4, 4);
    for (int c = 10; c + 4 <= w - 10; c += 4) block(320 + 16 * tb[next() & 7], c, h - 4, 4, 4);
    for (int r = 10; r + 4 <= h - 10; r += 4) block(384 + 16 * lr[next() & 7], 0, r, 4, 4);
    for (int r = 10; r + 4 <= h - 10; r += 4) block(432 + 16 * lr[next() & 7], w - 4, r, 4, 4);
    // The parchment takes its choice from bits 4 to 7 of the draw, where the edges use bits 0 to
    // 2. It fills the inside of the four-cell border, which is 10 by 4 blocks in a 48 by 24
    // picture.
    for (int r = 4; r + 4 <= h - 4; r += 4)
        for (int c = 4; c + 4 <= w - 4; c += 4) block(480 + 16 * pa[(next() >> 4) & 15], c, r, 4, 4);
    return t;
}

class Picture : public AutomapScreen {
protected:
    std::vector<uint16_t> tiles() const {
        std::vector<uint16_t> out;
        for (const AutomapCell& c : cells()) out.push_back(c.tile);
        return out;
    }
    std::vector<uint16_t> markers() const {
        std::vector<uint16_t> out;
        for (const AutomapCell& c : cells()) out.push_back(c.marker);
        return out;
    }
    // Must return void, because ASSERT_TRUE leaves the function with a plain return. That return
    // ends this helper only, not the test that called it.
    void open() {
        Init_automap(0);
        ASSERT_TRUE(Automap.ready);
    }
    // The picture is built when the automap opens, so a test that changes explored squares or the
    // debug switch has to close and open it again before reading the cells.
    void reopen() {
        Exit_automap(0);
        open();
    }
};

TEST_F(Picture, UnexploredMapsShowTheFrameAndParchmentOfTheirNumber) {
    // The sizes cover the standard frame, the widened 52 by 48 one and a small centred map. 65535
    // is the largest number a uint16_t holds and must enter the generator unsigned.
    for (const auto& [w, h, map] : {std::tuple{40, 16, 7}, {40, 40, 302}, {12, 12, 65535}}) {
        enter(MapLayout(std::vector<std::string>(size_t(h), std::string(size_t(w), '.'))), build_lab({}, 1, {}));
        // Has to be set before open(), since the background follows the map number at that moment.
        GameState.map = uint16_t(map);
        open();
        EXPECT_EQ(tiles(), model_background(uint32_t(map), Automap.picture_width, Automap.picture_height))
            << w << "x" << h << " map " << map;
        EXPECT_EQ(markers(), std::vector<uint16_t>(cells().size(), 0));
        Exit_automap(0);
        // One test runs several maps, so the fixture is torn down and set up by hand between them.
        // The last SetUp leaves a live fixture for the TearDown that gtest itself runs.
        TearDown();
        SetUp();
    }
}

TEST_F(Picture, SquaresWallsAndKinds) {
    // Walls: wall 1 blocks the view (kind 1), wall 2 does not (kind 3);
    // object group 1 kind 7; two floors. 'x' is wall 3 and 'h' group 2,
    // beyond their counts; floor 9 is beyond the floors.
    enter(MapLayout({"##...", "##.#.", ".w.g9", "2.xh."}),
          build_lab({7}, 2, {{SQUARE_FLAG_BLOCKS_VIEW, 1}, {0, 3}}));
    explore_all();
    open();
    const std::vector<uint16_t> background = model_background(kMap, Automap.picture_width, Automap.picture_height);
    // Squares count from 1 and cells from 0, hence the - 1 on both axes. This map of 5 by 4 has
    // its origin at (21, 10), so square (5, 3) is the cell in column 25, row 12.
    auto parchment = [&](int x, int y) {
        return background[size_t(Automap.origin_y + y - 1) * Automap.picture_width + Automap.origin_x + x - 1];
    };
    // A wall tile is 560 plus a bit for each joined neighbour: north 1, east 2, south 4, west 8.
    // East and south give 566, south and west 572. The map's edge does not count as a neighbour,
    // so (1, 1) has no north or west bit. Floors are numbered from 10000, with floor 1 first.
    struct Case {
        int x, y;
        uint16_t tile, marker;
        const char* what;
    } cases[] = {
        {1, 1, 566, 0, "east and south blocked"},
        {2, 1, 572, 0, "south and west blocked"},
        {1, 2, 563, 0, "north and east"},
        {2, 2, 569, 0, "north and west, not the wall below that lets the view through"},
        {4, 2, 560, 0, "no blocked neighbour"},
        {2, 3, 10000, 3, "wall of kind 3: its marker over the floor"},
        {4, 3, 10000, 7, "object group kind"},
        {5, 3, parchment(5, 3), 0, "floor beyond the lab's floors"},
        {1, 4, 10001, 0, "floor 2"},
        {3, 4, 10000, 0, "wall beyond the count"},
        {4, 4, 10000, 0, "group beyond the count"},
    };
    for (const Case& c : cases) {
        const AutomapCell cell = cell_of_square(c.x, c.y);
        EXPECT_EQ(cell.tile, c.tile) << c.what;
        EXPECT_EQ(cell.marker, c.marker) << c.what;
    }

    // Unexplored neighbours do not join, unexplored squares stay parchment.
    MEM_ClearMemory(Automap_handle);
    // Square (2, 2) was 569 with its north and west walls known. With only these two squares
    // explored it falls back to the bare 560.
    explore(2, 2);
    explore(2, 3);
    reopen();
    EXPECT_EQ(cell_of_square(2, 2).tile, 560);
    EXPECT_EQ(cell_of_square(1, 1).tile, parchment(1, 1));
    EXPECT_EQ(cell_of_square(2, 3).marker, 3);
    EXPECT_EQ(cell_of_square(4, 3).marker, 0);
}

// Events on row 4 and NPCs: chain 0 (block 10) kind 5, chain 1 (11) kind 9,
// chain 2 (12) kind 1, chain 3 (13) kind 12 and switched off; block 99
// starts no chain.
class Marks : public Picture {
protected:
    void SetUp() override {
        Picture::SetUp();
        MapLayout layout({".....", ".....", ".....", ".....", "....."});
        // Each event is x, y and the block it starts with; it belongs to a chain when that block
        // is the chain's first. Row 5 carries events as well, but stays unexplored below.
        layout.events = {{1, 4, 10}, {2, 4, 11}, {3, 4, 12}, {4, 4, 13}, {5, 4, 99}, {5, 5, 11}, {1, 5, 0xFFFF}};
        layout.chains.fill(0);
        layout.chains[0] = 10, layout.chains[1] = 11, layout.chains[2] = 12, layout.chains[3] = 13;
        layout.markers[0] = 5, layout.markers[1] = 9, layout.markers[2] = 1, layout.markers[3] = 12;
        // The arguments of build_lab are the kinds of the object groups, the number of floors and
        // the walls. The single group of kind 6 is what the NPC of kind 3 shows through its
        // graphics number 1.
        enter(layout, build_lab({6}, 1, {}));
        for (int16_t y = 1; y <= 4; y++)
            for (int16_t x = 1; x <= 5; x++) explore(x, y);
        // Sets the bit that switches chain 3 off. Each map has 250 chain bits and maps count from
        // 1, so the bit is (map - 1) * 250 + chain.
        Modify_bit(4, (kMap - 1u) * 250u + 3u, 1);
        const struct {
            uint16_t slot, x, y;
            uint8_t kind;
            uint16_t block, graphics, present;
        } npcs[] = {
            {0, 1, 1, 0, 0xFFFF, 1, 1},  // a person
            {1, 2, 1, 1, 0xFFFF, 1, 1},  // another
            {2, 3, 1, 2, 0xFFFF, 1, 1},  // a monster group
            {3, 4, 1, 3, 0xFFFF, 1, 1},  // kind 3: object group 1 (kind 6)
            {4, 5, 1, 0, 10, 1, 1},      // chain 0: kind 5
            {5, 1, 2, 0, 11, 1, 1},      // chain 1: kind 9
            {6, 2, 2, 0, 13, 1, 1},      // switched-off chain
            {7, 3, 2, 0, 0xFFFF, 1, 0},  // not present
            {8, 4, 5, 0, 11, 1, 1},      // on an unexplored square
            {9, 5, 2, 4, 0xFFFF, 1, 1},  // a larger kind
        };
        for (const auto& n : npcs) {
            NpcSlot& s = NpcSlots[n.slot];
            s.character = 1;
            s.x = n.x, s.y = n.y, s.kind = n.kind, s.first_block = n.block, s.graphics = n.graphics;
            s.present = n.present;
        }
    }
    // Row by row from square (1, 1), so square (x, y) is entry (y - 1) * 5 + x - 1 of the expected
    // lists.
    std::vector<uint16_t> map_markers() const {
        std::vector<uint16_t> out;
        for (int y = 1; y <= 5; y++)
            for (int x = 1; x <= 5; x++) out.push_back(cell_of_square(x, y).marker);
        return out;
    }
};

// Reveal bit 1 shows persons (17), bit 2 monster groups (8) and bit 4 the marker of kind 5, while
// kinds 6 and 9 need no bit. An NPC with an event chain shows the chain's kind instead of its own:
// the one at (5, 1) stays empty under bit 1 and appears as 5 under bit 4. The one at (2, 2), whose
// chain is switched off, shows nothing, not even 17.
TEST_F(Marks, RevealBitsDebugSwitchAndEventInspector) {
    struct Case {
        uint16_t reveal, debug_switch, level;
        std::vector<uint16_t> markers;
    } cases[] = {
        {0, 0, 0, {0, 0, 0, 6, 0, /**/ 9, 0, 0, 0, 0, /**/ 0, 0, 0, 0, 0, /**/ 0, 9, 0, 0, 0, /**/ 0, 0, 0, 0, 0}},
        {1, 0, 0, {17, 17, 0, 6, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, 0, 0, {0, 0, 8, 6, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {4, 0, 0, {0, 0, 0, 6, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        {15, 0, 0, {17, 17, 8, 6, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0}},
        // Under the debug switch every square counts as explored.
        {0, 1, 0, {17, 17, 8, 6, 5, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 9, 0, 0, 0, 0, 0, 0, 9, 9}},
        // The inspector marks every explored square of an active chain.
        {0, 0, 2, {0, 0, 0, 6, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 19, 19, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // The three settings must be in place before Init_automap, which decides the markers from
        // them.
        Automap.reveal_bits = c.reveal;
        DebugSwitch = c.debug_switch;
        DebugLevel = c.level;
        // Init_automap is called here rather than through open(), so that a failed ASSERT_TRUE
        // ends the whole test.
        Init_automap(0);
        ASSERT_TRUE(Automap.ready);
        EXPECT_EQ(map_markers(), c.markers) << "reveal " << c.reveal << " switch " << c.debug_switch << " level "
                                            << c.level;
        Exit_automap(0);
    }
    // The chain of kind 1 joins its square as a wall.
    Automap.reveal_bits = DebugSwitch = DebugLevel = 0;
    Init_automap(0);
    EXPECT_EQ(cell_of_square(3, 4).tile, AUTOMAP_WALL_TILE);
}

TEST_F(Picture, LocationsAreMarkedWhenVisitedWhetherExploredOrNot) {
    // Rebuilt with locations: (1, 4) over the event of kind 5, (2, 5)
    // unexplored, (3, 3) not visited, (9, 9) outside the map.
    MapLayout layout({".....", ".....", ".....", ".....", "....."});
    layout.events = {{1, 4, 10}};
    layout.chains.fill(0);
    layout.chains[0] = 10;
    // Kind 9 shows without any reveal bit, so finding 18 on (1, 4) proves that the location
    // replaced a marker that would otherwise be there.
    layout.markers[0] = 9;
    layout.locations = {{1, 4, 0, 3}, {2, 5, 0, 4}, {3, 3, 0, 5}, {9, 9, 0, 6}};
    enter(layout, build_lab({}, 1, {}));
    for (int16_t y = 1; y <= 4; y++)
        for (int16_t x = 1; x <= 5; x++) explore(x, y);
    // The last field of a location is its bit number. Bit 5 stays clear for (3, 3). Bit 6 is set
    // although its location lies outside the map, so that only the position can keep it off the
    // picture.
    for (uint32_t bit : {3u, 4u, 6u}) Modify_bit(7, bit, 1);
    open();
    EXPECT_EQ(cell_of_square(1, 4).marker, 18) << "the locations pass comes last";
    EXPECT_EQ(cell_of_square(2, 5).marker, 18) << "unexplored";
    EXPECT_EQ(cell_of_square(3, 3).marker, 0) << "not visited";
    DebugSwitch = 1;
    reopen();
    EXPECT_EQ(cell_of_square(3, 3).marker, 18) << "every location under the debug switch";
    // Counts over the whole picture, not just the map. Square (9, 9) would fall on column 29, row
    // 17, which is still inside the 48 by 24 cells, so a marker drawn there would make the count
    // 4.
    size_t marked = 0;
    for (const AutomapCell& c : cells()) marked += c.marker == 18;
    EXPECT_EQ(marked, 3u) << "nothing outside the map";
}

TEST_F(Picture, FloorTilesAndPaletteFollowTheModel) {
    for (uint16_t flags : {uint16_t(0), MAP_FLAG_NO_FATIGUE}) {
        enter(MapLayout({"12", ".."}, flags), build_lab({}, 3, {}));
        // Floor 1: 8 x 8 blocks of colours 10 + block number; floor 2: one
        // pixel in each block differs. Floor 3 has no texture.
        add_floor_texture(0, 0, [](int x, int y) { return uint8_t(10 + (y / 8) * 8 + x / 8); });
        add_floor_texture(1, 300, [](int x, int y) { return uint8_t(x % 8 == 3 && y % 8 == 5 ? 140 : 20 + x / 8); });
        // A value planted before opening, to show that neither palette overwrites the entry
        // between their two ranges.
        Current_palette.colours[151][0] = 33;
        open();
        const Bytes map_colours = palette(3);
        // The map's flags choose the automap palette: 50 with MAP_FLAG_NO_FATIGUE, 40 without.
        const Bytes automap_colours = palette(flags ? 50 : 40);
        for (int i = 0; i < 256; i++) {
            const uint8_t* c = Current_palette.colours[i];
            if (i <= 150) {
                EXPECT_EQ(c[0], map_colours[3 * i]) << i;
            } else if (i >= 152 && i < 192) {
                EXPECT_EQ(c[2], automap_colours[3 * i + 2]) << i;
            }
        }
        EXPECT_EQ(Current_palette.colours[151][0], 33) << "colour 151 is kept";

        // Reduces a texture of 64 by 64 to 8 by 8 and turns it a quarter to the left: the tile's
        // row comes from x, counted from the right edge, and its column from y. The tile's first
        // pixel averages x 56 to 63 and y 0 to 7, which is colour 17 in the first texture; the
        // pixel to its right averages colour 25.
        auto model = [&](auto pixel) {
            Bytes tile(64);
            for (int r = 0; r < 8; r++)
                for (int c = 0; c < 8; c++) {
                    uint32_t sum[3] = {};
                    for (int y = 8 * c; y < 8 * c + 8; y++)
                        for (int x = 8 * (7 - r); x < 8 * (7 - r) + 8; x++)
                            for (int k = 0; k < 3; k++) sum[k] += map_colours[3 * pixel(x, y) + k];
                    // Each component is averaged over the 64 pixels with the fraction dropped, and
                    // only then matched to a palette colour. Averaging colour numbers instead
                    // would give different results, which the odd pixel in each block of floor 2
                    // is there to bring out.
                    tile[size_t(r * 8 + c)] = uint8_t(GFX_FindClosestColour(sum[0] / 64, sum[1] / 64, sum[2] / 64));
                }
            return tile;
        };
        const std::string got = handle_bytes(Automap.floor_tiles_handle);
        // One tile of 64 bytes for each floor, in floor order. The floor without a texture still
        // takes its place, filled with zeros.
        ASSERT_EQ(got.size(), 3u * 64);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 64),
                  model([](int x, int y) { return 10 + (y / 8) * 8 + x / 8; }));
        EXPECT_EQ(Bytes(got.begin() + 64, got.begin() + 128),
                  model([](int x, int y) { return x % 8 == 3 && y % 8 == 5 ? 140 : 20 + x / 8; }));
        EXPECT_EQ(Bytes(got.begin() + 128, got.end()), Bytes(64, 0)) << "no texture";
        TearDown();
        SetUp();
    }
}

TEST_F(Picture, ShortOrMissingPalettesAreFileErrorsAndTheAutomapStillOpens) {
    // Both palettes report the same text, so the cases count matching lines: one for a single
    // short palette, two when both are missing.
    const std::string line = "Velmor: File access error.\n(line 2357 of file src\\automap)\n";
    const struct {
        Bytes map, automap;
        size_t errors;
    } cases[] = {{palette(3, 191), palette(40), 1}, {palette(3), palette(40, 100), 1}, {Bytes{}, Bytes{}, 2}};
    for (const auto& c : cases) {
        enter(MapLayout({".."}), build_lab({}, 1, {}), {"x"}, numbered_graphics(), c.map, c.automap);
        // Cleared first, so that the values checked below can only come from this opening.
        Exit_reason = Quit_flag = 0;
        Init_automap(0);
        EXPECT_TRUE(Automap.ready);
        size_t errors = 0;
        for (const std::string& l : data_test::error_lines()) errors += l == line;
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(Exit_reason, 1) << "the game's exit requested";
        EXPECT_EQ(Quit_flag, 1);
        Exit_reason = Quit_flag = 0;
        TearDown();
        SetUp();
    }
}

// ---- Drawing ------------------------------------------------------------------------------------

class Drawing : public Picture {
protected:
    // Renders the current scroll view into a buffer of one byte per pixel. The pixels are copied
    // out before the block is freed, and the block is released separately because it was allocated
    // here and merely handed to OPM_New.
    std::vector<uint8_t> view() {
        static OPM target;
        std::vector<uint8_t> out(360u * 192u);
        void* block = x86_malloc(uint32_t(out.size()));
        OPM_New(360, 192, 1, Game_ToGame(&target), Game_ToGame(block));
        SCROLL_CopyView(Game_ToGame(&Automap.scroll), Game_ToGame(&target), 0, 0);
        std::memcpy(out.data(), block, out.size());
        OPM_Del(Game_ToGame(&target));
        x86_free(block);
        return out;
    }
    // The 8 x 8 pixels of picture cell (column, row) in the view.
    std::vector<uint8_t> cell_pixels(const std::vector<uint8_t>& v, int column, int row, int w = 8, int h = 8) {
        std::vector<uint8_t> out;
        // Converts picture cells to view pixels by taking off the scroll position. With scroll_x
        // at 8, column 4 starts at pixel 24. There is no clipping, so the caller must pass a block
        // that lies wholly inside the view.
        const int x0 = column * 8 - Automap.scroll_x, y0 = row * 8 - Automap.scroll_y;
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) out.push_back(v[size_t(y) * 360 + size_t(x)]);
        return out;
    }
    // Tiles lie one after another, 64 bytes each, so tile 40 is bytes 2560 to 2623.
    static std::vector<uint8_t> tile_pixels(uint16_t t) {
        const Bytes g = numbered_graphics();
        return std::vector<uint8_t>(g.begin() + 64 * t, g.begin() + 64 * t + 64);
    }
};

TEST_F(Drawing, TilesMarkersAndTheParty) {
    MapLayout layout({"#...", "....", "....", "...."});
    layout.locations = {{4, 4, 0, 2}};
    enter(layout, build_lab({}, 1, {{SQUARE_FLAG_BLOCKS_VIEW, 1}}));
    explore_all();
    Modify_bit(7, 2, 1);
    GameState.x = 2, GameState.y = 2;
    open();
    const int ox = Automap.origin_x, oy = Automap.origin_y;
    std::vector<uint8_t> v = view();
    ASSERT_EQ(Automap.scroll_x, 8) << "the party's column in the middle";
    // Entry 4 is column 4 of the top row, where the first frame section starts with tile 40.
    EXPECT_EQ(cells()[4].tile, 40);
    EXPECT_EQ(cell_pixels(v, 4, 0), tile_pixels(40)) << "the top frame section";
    EXPECT_EQ(cell_pixels(v, ox, oy), tile_pixels(560)) << "the wall";

    // A full turn is 16384 and each of the eight heads covers 2048, rounded to the nearest. The
    // frames run against the angle: 4096 is two steps, so frame 6. 1025 lies just past the half
    // step of 1024 and gives 7, while 16000 rounds up to a full turn and gives 0. Without the
    // special item or the debug switch the single plain head is drawn, whatever the angle.
    struct Case {
        uint16_t angle, special, debug_switch;
        uint32_t head;
    } cases[] = {
        {0, 0, 0, AUTOMAP_PARTY_HEAD},
        {0, 1, 0, AUTOMAP_PARTY_HEADS},
        {4096, 1, 0, AUTOMAP_PARTY_HEADS + 6 * 256},  // west
        {8192, 0, 1, AUTOMAP_PARTY_HEADS + 4 * 256},  // south
        {16000, 1, 0, AUTOMAP_PARTY_HEADS},
        {1025, 1, 0, AUTOMAP_PARTY_HEADS + 7 * 256},
    };
    // Each 256-byte frame of the test graphics has one solid colour taken from its offset, from 1
    // to 250. Offset 0xB500 gives 181 + 1 = 182.
    const auto colour = [](uint32_t offset) { return uint8_t(1 + (offset >> 8) % 250); };
    for (const Case& c : cases) {
        // The angle sits in the upper 16 bits of the camera's value.
        camera_3d.angle = uint32_t(c.angle) << 16;
        GameState.special_items = c.special;
        DebugSwitch = c.debug_switch;
        // The party is drawn anew at each update, so a changed angle or switch shows without
        // reopening the automap.
        Update_automap_display(0);
        v = view();
        // Lower half on the party's row and the one above, head above it.
        const int pc = ox + 1, pr = oy + 1;
        EXPECT_EQ(cell_pixels(v, pc, pr - 1, 16, 16), std::vector<uint8_t>(256, colour(AUTOMAP_PARTY_LOWER)));
        EXPECT_EQ(cell_pixels(v, pc, pr - 3, 16, 16), std::vector<uint8_t>(256, colour(c.head))) << c.angle;
    }
    // The location marker over (4, 4) and the cell to its right and above,
    // in the frame the shared phases give.
    const int mc = ox + 3, mr = oy + 3;
    for (int step = 0; step < 8; step++) {
        // Read before the update, so that it names the frame which that update draws. The object
        // number is the cell counted from 1 across the picture: column 25, row 13 of a picture 48
        // wide is 26 + 13 * 48 = 650.
        const uint32_t frame = Get_animation_frame(ANIMATION_PER_OBJECT, 8, uint16_t(mc + 1 + mr * Automap.picture_width));
        Update_automap_display(0);
        v = view();
        EXPECT_EQ(cell_pixels(v, mc, mr - 1, 16, 16),
                  std::vector<uint8_t>(256, colour(0xB500 + 256 * frame))) << step;
    }
}

}  // namespace
