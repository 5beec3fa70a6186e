// Lab data loading and the 3D graphics preparation: limits and errors, the
// texture packing, texture bytes against images built here from
// coordinate-encoding graphics, the lookups, the shading tables and the wall
// overlays, also with every allocation moving the blocks (MEM_StressMode).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "map/lab_blocks.h"
#include "platform/gamemem.h"
#include "src/animphase.h"
#include "src/data_fixture.h"
#include "src/game.h"
#include "src/gfx_put.h"
#include "src/lab_writer.h"
#include "src/map/lab_data.h"
#include "src/map/map.h"
#include "src/map/npc_slots.h"
#include "src/ui/colours.h"
#include "src/ui/ui_services.h"
#include "src/xld_writer.h"
#include "zk/mem.h"

namespace {

namespace lw = lab_writer;
using Bytes = std::vector<uint8_t>;
using data_test::error_lines;

// Coordinate-encoding pixels: graphic g, frame k, column x, row y.
uint8_t pixel(int g, int k, int x, int y) { return uint8_t(1 + (x * 7 + y * 13 + k * 29 + g * 41) % 251); }

// A wall or overlay graphic: frames of w columns of h bytes.
Bytes by_columns(int g, int w, int h, int frames) {
    // Column x of frame k starts at byte (k * w + x) * h. With 4 x 8 frames, row 3 of column 2 in
    // frame 1 is byte (4 + 2) * 8 + 3 = 51. The values of pixel() run from 1 to 251, so a 0
    // appears only where a test puts one, as a transparent pixel or as untouched memory.
    Bytes b;
    for (int k = 0; k < frames; k++)
        for (int x = 0; x < w; x++)
            for (int y = 0; y < h; y++) b.push_back(pixel(g, k, x, y));
    return b;
}
// An object graphic: frames of h rows of w bytes.
Bytes by_rows(int g, int w, int h, int frames) {
    // Here row y of frame k starts at byte (k * h + y) * w, so an object graphic that is not
    // turned into columns by the loader shows up as wrong texels.
    Bytes b;
    for (int k = 0; k < frames; k++)
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) b.push_back(pixel(g, k, x, y));
    return b;
}
// A floor graphic: frames of 64 runs of 64 bytes; byte y of run x is pixel(g, k, x, y).
Bytes floor_runs(int g, int frames) { return by_columns(g, 64, 64, frames); }

// The reported line number is part of what is searched for, since the same text can come from
// several steps and only the number tells which of them refused the data.
bool has_error(const std::vector<std::string>& lines, const std::string& text, int line) {
    const std::string want = text + "\n(line " + std::to_string(line) + " of file src\\map\\3d_prep)";
    for (const std::string& l : lines)
        if (l.find(want) != std::string::npos) return true;
    return false;
}

class Lab : public data_test::DataDir {
protected:
    // The map record, the NPC slots and the animation phases are globals, so they are reset here
    // to keep one test's state out of the next.
    void SetUp() override {
        DataDir::SetUp();
        MapInfo = MapInfoRecord{};
        MapInfo.is_3d = 1;
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        Init_animation_phases();
    }
    // Freeing comes first, and only then are the leftover blocks and claims counted. Many tests
    // have already called Free_lab_data, so it must bear a second call.
    void TearDown() override {
        Free_lab_data();
        EXPECT_EQ(blocks_of_3d_types(), 0);
        EXPECT_EQ(claimed_handles(), 0);
        MEM_StressMode = 0;
        // A test that frees the map data itself must set the handle to 0, or the block would be
        // freed twice here.
        if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        DataDir::TearDown();
    }

    // Writes the lab as LABDATA0 sub-file 1 and the graphics libraries.
    void install(const lw::Lab& lab, std::map<uint16_t, Bytes> walls = {}, std::map<uint16_t, Bytes> objects = {},
                 std::map<uint16_t, Bytes> overlays = {}, std::map<uint16_t, Bytes> floors = {},
                 std::map<uint16_t, Bytes> backgrounds = {}) {
        // The lab is turned into bytes by the writer; tests of damaged labs call install_bytes
        // directly with bytes of their own.
        install_bytes(lw::Build(lab), walls, objects, overlays, floors, backgrounds);
    }
    // The maps are taken by value because empty ones get an entry added below, which must not
    // reach the caller's copies.
    void install_bytes(const Bytes& lab, std::map<uint16_t, Bytes> walls = {}, std::map<uint16_t, Bytes> objects = {},
                       std::map<uint16_t, Bytes> overlays = {}, std::map<uint16_t, Bytes> floors = {},
                       std::map<uint16_t, Bytes> backgrounds = {}) {
        make_dir("XLDLIBS");
        MEM_ClearPersistentMemory();  // no copy of an earlier case's files
        put_library("XLDLIBS/LABDATA0.XLD", {lab});
        const std::pair<const char*, std::map<uint16_t, Bytes>*> libs[] = {
            {"3DWALLS0", &walls}, {"3DOBJEC0", &objects}, {"3DOVERL0", &overlays}, {"3DFLOOR0", &floors},
            {"3DBCKGR0", &backgrounds}};
        for (auto& [name, subfiles] : libs) {
            // A library without graphics still gets one empty sub-file, so that all five library
            // files exist in each test.
            if (subfiles->empty()) (*subfiles)[1] = Bytes{};
            std::string error;
            // A fatal assertion leaves only this helper; the calling test goes on and would then
            // fail at its load.
            ASSERT_TRUE(xld_writer::WriteNumbered(host(std::string("XLDLIBS/") + name + ".XLD"), *subfiles, 0, &error));
        }
        mount();
        // Byte 6 of this small map header is the lab number, here 1, which matches the sub-file
        // just written. The test for a missing lab puts 7 there.
        const Bytes header = {0, 0, 1, 0, 4, 4, 1, 0, 1, 5};
        // The block belongs to the test from here on: a test that installs again must first free
        // it, as this line overwrites the handle.
        MapInfo.data_handle = handle_with(std::string(header.begin(), header.end()));
    }

    static int blocks_of_3d_types() { return lab_test::blocks_of_3d_types(); }
    static int blocks_of(const FileType& type) { return lab_test::blocks_of(type); }
    static const uint8_t* at(uint32_t address) { return Game_ToHostAs<const uint8_t>(address); }
    // Address of a slot's texture (buffer + offset), 0 for an empty slot.
    static uint32_t slot_address_of(uint32_t slot) {
        // A slot holds the game address of a texture entry, and the entry holds a handle and an
        // offset. The block may move, so the pointer is fetched anew on each call and the result
        // should be used before the next allocation.
        if (!slot) return 0;
        const TextureEntry& e = *Game_ToHostAs<const TextureEntry>(slot);
        return e.handle ? MEM_GetPointer(e.handle) + e.offset : 0;
    }
    // Unlike slot_address_of this does not check for an empty slot, so the caller must know that
    // the slot is filled.
    static const TextureEntry& entry(uint32_t slot) { return *Game_ToHostAs<const TextureEntry>(slot); }
    // Texture at `address` equals the graphic's frame: texel (u, v) = pixel(g, k, u, v).
    static void expect_texture(uint32_t address, int g, int k, int w, int h, const char* what) {
        // Textures are stored column by column with 256 bytes to a column, however low the texture
        // is: texel (3, 5) is byte 3 * 256 + 5 = 773. The check stops at the first wrong texel, so
        // one bad texture does not flood the output.
        ASSERT_NE(address, 0u) << what;
        for (int u = 0; u < w; u++)
            for (int v = 0; v < h; v++) ASSERT_EQ(at(address)[u * 256 + v], pixel(g, k, u, v)) << what << " " << u << "," << v;
    }
};

lw::Object object(uint16_t graphic, uint8_t frames, uint16_t w, uint16_t h, uint32_t flags = 0) {
    return lw::Object{flags, graphic, frames, w, h, 64, 64};
}
lw::Wall wall(uint16_t graphic, uint8_t frames, uint16_t w, uint16_t h, std::vector<lw::Overlay> overlays = {},
              uint32_t flags = 0) {
    // The colour is no parameter; tests that need one set it on the record afterwards.
    return lw::Wall{flags, graphic, frames, 0, w, h, overlays};
}

// ---- Loading, limits and the order of the errors ---------------------------

TEST_F(Lab, LimitsAndErrorsInTheirOrder) {
    // The order matters where a lab breaks two limits at once: 51 floors with 101 objects must
    // report the floors. The texture limit is 300: 38 objects of 8 frames ask for 304 and fail
    // among the objects, while 60 objects of 5 frames fill it exactly, so the first texture of the
    // wall is the one refused.
    struct Case {
        const char* what;
        size_t floors, objects, walls;
        uint8_t object_frames;
        // The two kinds reach different checks, since a wall with a static overlay takes a
        // composite texture and a plain one takes a texture for its frame.
        int wall_kind;  // 0 plain walls, 2 walls with one static overlay
        std::string error;
        int line;
    };
    const Case cases[] = {
        {"50 floors, 100 objects", 50, 100, 0, 0, 0, "", 0},
        {"51 floors", 51, 0, 0, 0, 0, "Too many 3D floors.", 256},
        {"floors checked first", 51, 101, 0, 0, 0, "Too many 3D floors.", 256},
        {"101 objects", 1, 101, 0, 0, 0, "Too many 3D objects.", 262},
        {"61 walls", 1, 0, 61, 0, 0, "Too many 3D walls.", 268},
        {"60 walls", 1, 0, 60, 0, 0, "", 0},
        {"301 object textures", 1, 38, 0, 8, 0, "Too many 3D textures.", 680},
        {"300 object textures, then a composite", 1, 60, 1, 5, 2, "Too many 3D textures.", 733},
        {"300 object textures, then a wall frame", 1, 60, 1, 5, 0, "Too many 3D textures.", 757},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lw::Lab lab;
        // All records of a section are the same and share graphic 1, so a lab at its limit needs
        // no more than one sub-file in each library.
        lab.floors.assign(c.floors, lw::Floor{0, 1, 1, 0});
        lab.objects.assign(c.objects, object(1, c.object_frames, 8, 8));
        lab.walls.assign(c.walls, c.wall_kind == 2 ? wall(1, 1, 8, 8, {{1, 1, 0, 0, 0, 2, 2}}) : wall(1, 1, 8, 8));
        install(lab, {{1, by_columns(1, 8, 8, 1)}}, {{1, by_rows(2, 8, 8, 8)}}, {{1, by_columns(3, 2, 2, 1)}},
                {{1, floor_runs(4, 1)}});
        const uint16_t result = Load_lab_data();
        // Reading the error lines also takes them away, so they are kept in a variable for the
        // checks that follow.
        const auto lines = error_lines();
        if (c.error.empty()) {
            EXPECT_EQ(result, 1);
            EXPECT_TRUE(lines.empty()) << lines.front();
            EXPECT_EQ(Lab_floor_count, c.floors);
            EXPECT_EQ(Lab_object_count, c.objects);
            EXPECT_EQ(Lab_wall_count, c.walls);
        } else {
            EXPECT_EQ(result, 0);
            // Exactly one line: the step that fails reports, and the steps above it stay silent.
            EXPECT_EQ(lines.size(), 1u);
            EXPECT_TRUE(has_error(lines, c.error, c.line)) << (lines.empty() ? "" : lines.front());
            EXPECT_EQ(blocks_of(Texture_buffer_type), 0) << "nothing packed";
        }
        EXPECT_EQ(claimed_handles(), 0) << "the lab is never left claimed";
        Free_lab_data();
        EXPECT_EQ(blocks_of_3d_types(), 0);
        // With the lab freed, the map data installed for this case is the only block left; it goes
        // next, so the next case starts with none.
        EXPECT_EQ(allocated_handles(), 1) << "only the map data";
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
    }
}

// Labs and graphics that do not hold what their records promise are refused
// at the step that reads them (but for the background picture, which is
// only left out), and nothing is left claimed.
TEST_F(Lab, ShortDataIsRefusedAtItsStep) {
    // This lab uses every kind of graphic at once, so each case below can damage one part and
    // leave the others whole.
    lw::Lab good;
    good.header.background = 1;
    good.floors = {{0, 2, 1, 0}};
    good.objects = {object(1, 2, 8, 4)};
    good.walls = {wall(1, 2, 4, 8, {{1, 2, 1, 0, 0, 2, 2}})};
    const std::map<uint16_t, Bytes> walls = {{1, by_columns(1, 4, 8, 2)}}, objects = {{1, by_rows(2, 8, 4, 2)}},
                                    overlays = {{1, by_columns(3, 2, 2, 2)}}, floors = {{1, floor_runs(4, 2)}},
                                    backgrounds = {{1, lw::Background(4, 2, Bytes(8, 5))}};
    // One missing byte is the smallest damage, so the checks must compare exact sizes. The map is
    // passed by value, which keeps the whole version for the other cases.
    auto cut = [](std::map<uint16_t, Bytes> m) {
        m[1].pop_back();
        return m;
    };
    const Bytes lab = lw::Build(good);
    struct Case {
        const char* what;
        Bytes lab;
        std::map<uint16_t, Bytes> walls, objects, overlays, floors, backgrounds;
        int line;
    };
    // A texture column has 256 bytes, so 257 is the first height that cannot fit.
    lw::Lab tall = good;
    tall.walls[0].graphic_height = 257;
    // Graphic number 0 means no graphic. For a floor it is refused at the same step as floor
    // frames that are cut short.
    lw::Lab no_floor_graphic = good;
    no_floor_graphic.floors[0].graphic = 0;
    const Case cases[] = {
        {"whole", lab, walls, objects, overlays, floors, backgrounds, 0},
        {"lab header cut", Bytes(lab.begin(), lab.begin() + 39), walls, objects, overlays, floors, backgrounds, 241},
        {"wall section cut", Bytes(lab.begin(), lab.end() - 1), walls, objects, overlays, floors, backgrounds, 268},
        {"floor frames cut", lab, walls, objects, overlays, cut(floors), backgrounds, 483},
        {"object frames cut", lab, walls, cut(objects), overlays, floors, backgrounds, 846},
        {"wall frames cut", lab, cut(walls), objects, overlays, floors, backgrounds, 894},
        {"overlay frames cut", lab, walls, objects, cut(overlays), floors, backgrounds, 1308},
        {"texture taller than 256", lw::Build(tall), walls, objects, overlays, floors, backgrounds, 690},
        {"floor graphic number 0", lw::Build(no_floor_graphic), walls, objects, overlays, floors, backgrounds, 483},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_bytes(c.lab, c.walls, c.objects, c.overlays, c.floors, c.backgrounds);
        const uint16_t result = Load_lab_data();
        const auto lines = error_lines();
        // A line of 0 marks the case that must load; it proves that the undamaged data is accepted
        // and the refusals come from the damage alone.
        EXPECT_EQ(result, c.line ? 0 : 1);
        if (c.line) EXPECT_TRUE(has_error(lines, "File access error.", c.line)) << (lines.empty() ? "" : lines.front());
        else EXPECT_TRUE(lines.empty());
        // The height is checked before any buffer is taken, unlike the errors for missing frames,
        // which come from reading the graphics.
        if (c.line == 690) {
            EXPECT_EQ(blocks_of(Texture_buffer_type), 0) << "refused before packing";
        }
        EXPECT_EQ(claimed_handles(), 0);
        Free_lab_data();
        EXPECT_EQ(blocks_of_3d_types(), 0);
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
        EXPECT_EQ(allocated_handles(), 0);
    }
    // A background picture shorter than its size is dropped as a missing
    // one is: the lab loads and the view has no picture.
    for (bool whole : {true, false}) {
        SCOPED_TRACE(whole ? "whole background" : "background cut");
        install_bytes(lab, walls, objects, overlays, floors, whole ? backgrounds : cut(backgrounds));
        EXPECT_EQ(Load_lab_data(), 1);
        EXPECT_TRUE(error_lines().empty());
        // The handle stays 0 for the short picture, and that is the only trace of it: no error
        // line and a result of 1.
        EXPECT_EQ(Lab_background_handle != 0, whole);
        EXPECT_EQ(claimed_handles(), 0);
        Free_lab_data();
        EXPECT_EQ(blocks_of_3d_types(), 0);
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
        EXPECT_EQ(allocated_handles(), 0);
    }
    // No LABDATA0 sub-file at all.
    install_bytes({});
    // The map data made by install_bytes names lab 1, so it is freed and replaced by one that
    // names a lab the library does not have.
    MEM_KillMemory(MapInfo.data_handle);
    const Bytes header = {0, 0, 1, 0, 4, 4, 7, 0, 1, 5};  // lab 7 does not exist
    MapInfo.data_handle = handle_with(std::string(header.begin(), header.end()));
    // Lines left by the installation are dropped, so that the check below sees only those of the
    // load.
    error_lines();
    EXPECT_EQ(Load_lab_data(), 0);
    EXPECT_TRUE(has_error(error_lines(), "File access error.", 241));
    EXPECT_EQ(claimed_handles(), 0);
}

// Walls are walked by their own length; wall offsets, counts and the
// overlay list follow; more than 8 frames or overlays stay inside the tables.
TEST_F(Lab, WallWalkAndTableCapacities) {
    lw::Lab lab;
    // The two groups are there to push the later sections back, so the wall offsets also depend on
    // the number of groups.
    lab.groups.resize(2);
    lab.floors = {{0, 1, 1, 0}};
    std::vector<lw::Overlay> three(3, lw::Overlay{1, 1, 0, 0, 0, 2, 2});
    std::vector<lw::Overlay> ten(10, lw::Overlay{1, 1, 0, 0, 0, 0, 0});  // draw nothing
    lab.walls = {wall(1, 1, 4, 4, three), wall(1, 12, 4, 4, ten), wall(1, 1, 4, 4)};
    // The wall graphic really holds all twelve frames, so the limit of eight comes from the tables
    // and not from missing data.
    install(lab, {{1, by_columns(1, 4, 4, 12)}}, {}, {{1, by_columns(3, 2, 2, 1)}}, {{1, floor_runs(4, 1)}});
    ASSERT_EQ(Load_lab_data(), 1);
    EXPECT_EQ(Lab_object_group_count, 2);
    const uint32_t* offsets = Game_ToHostAs<const uint32_t>(Lab_wall_offsets);
    // The sum is 188. A wall takes 16 bytes and each overlay 12 more, so the three walls start at
    // 188, 188 + 52 = 240 and 240 + 136 = 376. The ten overlays count in full for the walk
    // although only eight are kept.
    const uint32_t first = 40 + 2 * 66 + 2 + 10 + 2 + 2;
    EXPECT_EQ(offsets[0], first);
    EXPECT_EQ(offsets[1], first + 16 + 36);
    EXPECT_EQ(offsets[2], first + 16 + 36 + 16 + 120);
    // Three overlay handles, then none; the ten-overlay wall keeps eight.
    for (int j = 0; j < 8; j++) EXPECT_EQ(Lab_overlay_handles[0][j] != 0, j < 3) << j;
    for (int j = 0; j < 8; j++) EXPECT_NE(Lab_overlay_handles[1][j], 0u) << j;
    // Twelve frames: eight prepared (kind 3), the composite slot untouched.
    EXPECT_EQ(Wall_animation_kind[1], 3);
    for (int k = 0; k < 8; k++) expect_texture(slot_address_of(Wall_graphic_slots[1][k]), 1, k, 4, 4, "frame");
    // Kind 3 draws its overlays into the frames themselves, so it has no composite.
    EXPECT_EQ(Wall_graphic_slots[1][LAB_COMPOSITE_SLOT], 0u);
}

// ---- Packing ------------------------------------------------------------------

TEST_F(Lab, WidthGroupsAndHeightPlacement) {
    // The sizes are given out of order on purpose, so that the packing has to sort them. A buffer
    // is measured in lines of 256 bytes: 16 lines make a block of 4096 bytes.
    struct Case {
        const char* what;
        std::vector<std::pair<uint16_t, uint16_t>> sizes;  // width, height per object (one frame)
        std::vector<uint32_t> buffer_lines;
    };
    const Case cases[] = {
        {"widths 8 8 16 32 64 64", {{64, 8}, {8, 8}, {32, 8}, {16, 8}, {8, 8}, {64, 8}}, {16, 32, 64}},
        {"a single width 4", {{4, 8}}, {8}},
        {"widths 4 and 5", {{5, 8}, {4, 8}}, {5}},
        {"heights 200 100 60 40", {{8, 100}, {8, 40}, {8, 200}, {8, 60}}, {8, 8}},
        {"no textures", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lw::Lab lab;
        lab.floors = {{0, 1, 1, 0}};
        std::map<uint16_t, Bytes> graphics;
        // Each object gets a graphic of its own with its own pixel pattern, so two textures that
        // were swapped in packing would be noticed. Sub-files count from 1, hence the i + 1.
        for (size_t i = 0; i < c.sizes.size(); i++) {
            lab.objects.push_back(object(uint16_t(i + 1), 1, c.sizes[i].first, c.sizes[i].second));
            graphics[uint16_t(i + 1)] = by_rows(int(i), c.sizes[i].first, c.sizes[i].second, 1);
        }
        install(lab, {}, graphics, {}, {{1, floor_runs(4, 1)}});
        ASSERT_EQ(Load_lab_data(), 1);
        ASSERT_EQ(Texture_buffer_count, c.buffer_lines.size());
        for (size_t b = 0; b < c.buffer_lines.size(); b++)
            EXPECT_EQ(MEM_GetBlockSize(Texture_buffer_handles[b]), c.buffer_lines[b] * 256) << b;
        for (size_t i = 0; i < c.sizes.size(); i++) {
            const TextureEntry& e = entry(Object_graphic_slots[i][0]);
            // The unary + hands the check a plain value instead of a reference to the field.
            EXPECT_EQ(+e.width, c.sizes[i].first);
            // A texture may not run past the end of its 256-byte line, or its last rows would land
            // in the next column.
            EXPECT_LE(+e.offset + +e.height, 256);
            // Rows became columns: texel (u, v) is pixel (u, v) of the graphic.
            expect_texture(Get_3D_object_graphic(0xFFFF, uint16_t(i + 1), 0), int(i), 0, e.width, e.height, "object");
        }
        // Only the case with the four heights has four objects. Taken from the tallest down, 100
        // does not fit under 200 (300), nor does 60 (260), so both go to a second buffer; 40 does
        // fit, as 200 + 40 = 240.
        if (c.sizes.size() == 4) {
            // The first buffer: 200 then 40; the second: 100 then 60.
            const TextureEntry &h100 = entry(Object_graphic_slots[0][0]), &h40 = entry(Object_graphic_slots[1][0]),
                               &h200 = entry(Object_graphic_slots[2][0]), &h60 = entry(Object_graphic_slots[3][0]);
            EXPECT_EQ(+h200.handle, Texture_buffer_handles[0]);
            EXPECT_EQ(+h200.offset, 0);
            EXPECT_EQ(+h40.handle, Texture_buffer_handles[0]);
            EXPECT_EQ(+h40.offset, 200);
            EXPECT_EQ(+h100.handle, Texture_buffer_handles[1]);
            EXPECT_EQ(+h100.offset, 0);
            EXPECT_EQ(+h60.handle, Texture_buffer_handles[1]);
            EXPECT_EQ(+h60.offset, 100);
        }
        Free_lab_data();
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
    }
}

// A Texture buffer that cannot be had (error 1 at 1078) leaves its group
// unplaced, and its textures give nothing; packing goes on with the next
// group, and the lab loads.
TEST_F(Lab, UnplacedGroupGivesNothing) {
    lw::Lab lab;
    lab.floors = {{0, 1, 1, 0}};
    // A texture 6000 columns wide needs a block of 6000 * 256 = 1,536,000 bytes, which is not to
    // be had here. The widths 8 and 40 fall into other groups and are not affected.
    lab.objects = {object(1, 1, 8, 8), object(2, 1, 6000, 1), object(3, 1, 40, 8)};
    install(lab, {}, {{1, by_rows(1, 8, 8, 1)}, {2, by_rows(2, 6000, 1, 1)}, {3, by_rows(3, 40, 8, 1)}}, {},
            {{1, floor_runs(4, 1)}});
    ASSERT_EQ(Load_lab_data(), 1);
    EXPECT_TRUE(has_error(error_lines(), "Out of memory.", 1078));
    // Only buffers that were really allocated are counted.
    EXPECT_EQ(Texture_buffer_count, 2);
    expect_texture(Get_3D_object_graphic(0xFFFF, 1, 0), 1, 0, 8, 8, "first group");
    expect_texture(Get_3D_object_graphic(0xFFFF, 3, 0), 3, 0, 40, 8, "second group");
    EXPECT_EQ(Get_3D_object_graphic(0xFFFF, 2, 0), 0u);
    // The slot is put back to 0, so the lookup treats the object like one without a graphic
    // instead of reading an entry with no buffer.
    EXPECT_EQ(Object_graphic_slots[1][0], 0u);
}

// Floor textures: four to a buffer at 0, 64, 128, 192 of its aligned part,
// a buffer only when a texture needs it; byte y of run x at row y, byte 63 - x.
TEST_F(Lab, FloorBuffersHoldFourTexturesEach) {
    // The number of buffers is the number of textures divided by four and rounded up: 8 + 8 + 1 =
    // 17 textures take 5 buffers, and a floor with 0 frames takes none.
    struct Case {
        std::vector<uint8_t> frames;
        uint16_t buffers;
    };
    const Case cases[] = {{{1}, 1}, {{4}, 1}, {{5}, 2}, {{8, 8, 1}, 5}, {{0}, 0}};
    for (const Case& c : cases) {
        lw::Lab lab;
        std::map<uint16_t, Bytes> graphics;
        for (size_t f = 0; f < c.frames.size(); f++) {
            lab.floors.push_back({0, c.frames[f], uint16_t(f + 1), 0});
            // A floor without frames still gets a graphic of one frame, so its sub-file is not
            // empty and the missing texture is due to the count alone.
            graphics[uint16_t(f + 1)] = floor_runs(int(f), std::max<int>(c.frames[f], 1));
        }
        install(lab, {}, {}, {}, graphics);
        ASSERT_EQ(Load_lab_data(), 1);
        EXPECT_EQ(Floor_buffer_count, c.buffers);
        EXPECT_EQ(blocks_of(Floor_buffer_type), c.buffers);
        EXPECT_EQ(Floor_textures, Game_ToGame(Floor_graphic_table));
        // This counts the floors, not their frames.
        EXPECT_EQ(Floor_texture_count, c.frames.size());
        int n = 0;
        for (size_t f = 0; f < c.frames.size(); f++)
            for (int k = 0; k < c.frames[f]; k++, n++) {
                const FloorTextureEntry& e = Floor_graphic_table[f][k];
                // The number n runs on over all floors, so a buffer can hold the end of one floor
                // and the start of the next. Buffer handles start at index 1: texture 5 is in
                // buffer 2 at offset 64.
                EXPECT_EQ(+e.handle, Floor_buffer_handles[1 + n / 4]) << n;
                EXPECT_EQ(+e.offset, 64 * (n % 4)) << n;
                // The usable part starts at the next multiple of 256 strictly above the block's
                // address, so 0x12300 gives 0x12400 and not itself. Get_3D_floor_graphic must use
                // the same sum.
                const uint32_t aligned = (MEM_GetPointer(e.handle) + 256) & ~255u;
                // The aligned part is 64 rows of 256 bytes, 16384 in all; its first and last byte
                // must share the upper 16 bits of the address.
                EXPECT_EQ(aligned >> 16, (aligned + 16383) >> 16) << "never across 64 KB";
                const uint8_t* t = at(aligned + e.offset);
                for (int x = 0; x < 64; x++)
                    for (int y = 0; y < 64; y++) ASSERT_EQ(t[y * 256 + 63 - x], pixel(int(f), k, x, y)) << n;
            }
        // The seventeenth texture went to buffer 5 at offset 0.
        if (c.buffers == 5) {
            EXPECT_EQ(+Floor_graphic_table[2][0].handle, Floor_buffer_handles[5]);
        }
        Free_lab_data();
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
    }
}

// A floor buffer whose aligned part would cross a 64 KB boundary is replaced
// by a further block taken while the first one is still held.
TEST_F(Lab, FloorBufferAcross64KBIsReplaced) {
    MEM_StressMode = 0;  // the places below are planned; no block may move meanwhile
    // Allocate_floor_buffer is called here without a load, so the file types it needs must be set
    // up by hand.
    Init_lab_file_types();
    // Find the place the next block takes, then fill up to just before a
    // 64 KB boundary so that the floor buffer's aligned part crosses it.
    const uint32_t probe = MEM_AllocDefault(8);
    const uint32_t next = MEM_GetPointer(probe);
    MEM_KillMemory(probe);
    // With the next block at 0x21000 the boundary is 0x30000 and the filler takes 0x30000 - 0x2000
    // - 0x21000 = 0xD000 bytes. If less than 8192 + 64 bytes are left before the boundary, the one
    // after it is used, so the filler has at least 64 bytes.
    uint32_t boundary = ((next >> 16) + 1) << 16;
    if (boundary - next < 8192 + 64) boundary += 0x10000;
    const uint32_t filler = MEM_AllocDefault(boundary - 8192 - next);
    ASSERT_NE(filler, 0u);
    // A block of a floor buffer's size lands right there...
    const uint32_t trial = MEM_AllocDefault(LAB_FLOOR_BUFFER_SIZE);
    // The test proves something only if a block of this size really lands 8192 bytes before the
    // boundary; if the allocator places it elsewhere, the test stops here.
    ASSERT_EQ(MEM_GetPointer(trial), boundary - 8192);
    MEM_KillMemory(trial);
    // ... so the floor buffer's first block does, and is replaced.
    const uint32_t handle = Allocate_floor_buffer();
    ASSERT_NE(handle, 0u);
    EXPECT_NE(MEM_GetPointer(handle), boundary - 8192) << "another address";
    const uint32_t aligned = (MEM_GetPointer(handle) + 256) & ~255u;
    // The same crossing check as for loaded floors, now on the replacement block.
    EXPECT_EQ(aligned >> 16, (aligned + 16383) >> 16);
    EXPECT_EQ(blocks_of(Floor_buffer_type), 1) << "the first block is gone";
    MEM_KillMemory(handle);
    // The filler is held until the end, since freeing it earlier would change the places that were
    // planned.
    MEM_KillMemory(filler);
}

// ---- Walls: kinds, composites, overlays ----------------------------------------

TEST_F(Lab, WallKindsAndTheirSlots) {
    // The kind follows from what is animated. Without overlays it is 0 for up to one frame and 1
    // for more. With still overlays it is 2 for one wall frame and 3 for several; with an animated
    // overlay it is 4 or 5. Kind 2 keeps only its composite, while 4 and 5 keep the wall frames
    // and one composite: 2 frames make 3 textures.
    struct Case {
        uint8_t frames;
        std::vector<uint8_t> overlay_frames;
        uint8_t kind;
        int textures;
    };
    const Case cases[] = {
        {1, {}, 0, 1}, {0, {}, 0, 0}, {3, {}, 1, 3}, {1, {1, 1}, 2, 1}, {4, {1}, 3, 4}, {1, {3}, 4, 2}, {2, {1, 2}, 5, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        lw::Lab lab;
        lab.floors = {{0, 1, 1, 0}};
        std::vector<lw::Overlay> overlays;
        // Each overlay is 2 x 3 at column 1, row 2, well inside the 6 x 8 wall, so clipping plays
        // no part here.
        for (uint8_t f : c.overlay_frames) overlays.push_back({1, f, 0, 1, 2, 2, 3});
        lab.walls = {wall(1, c.frames, 6, 8, overlays)};
        // The overlay graphic has three frames, enough for the longest animation in the table.
        install(lab, {{1, by_columns(1, 6, 8, std::max<int>(c.frames, 1))}}, {}, {{1, by_columns(9, 2, 3, 3)}},
                {{1, floor_runs(4, 1)}});
        ASSERT_EQ(Load_lab_data(), 1);
        EXPECT_EQ(Wall_animation_kind[0], c.kind);
        EXPECT_EQ(Texture_count, c.textures);
        const bool composite = c.kind == 2 || c.kind >= 4;
        EXPECT_EQ(Wall_graphic_slots[0][LAB_COMPOSITE_SLOT] != 0, composite);
        // For kind 2 all eight frame slots stay empty, since the plain frame is not needed once
        // the overlays are drawn in.
        for (int k = 0; k < 8; k++) EXPECT_EQ(Wall_graphic_slots[0][k] != 0, c.kind != 2 && k < c.frames) << k;
        // The lookup: kinds 2, 4 and 5 draw the composite.
        const uint32_t drawn = Get_3D_wall_graphic(1, 0);
        if (composite) EXPECT_EQ(drawn, slot_address_of(Wall_graphic_slots[0][LAB_COMPOSITE_SLOT]));
        else if (c.frames) EXPECT_EQ(drawn, slot_address_of(Wall_graphic_slots[0][0]));
        else EXPECT_EQ(drawn, 0u) << "a wall without frames has nothing to draw";
        Free_lab_data();
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
    }
}

// The image a wall frame should show with overlay frames drawn into it.
struct WallImage {
    // The pixels are kept column by column without gaps, h bytes to a column, unlike the 256 bytes
    // to a column in a texture buffer; expect_in converts between the two.
    int w, h;
    std::vector<uint8_t> t;
    WallImage(int g, int k, int w_, int h_) : w(w_), h(h_), t(size_t(w_) * h_) {
        for (int u = 0; u < w; u++)
            for (int v = 0; v < h; v++) t[size_t(u) * h + v] = pixel(g, k, u, v);
    }
    // This repeats the drawing rules on their own, so the composites are checked against a result
    // that does not come from the loader.
    void draw(const lw::Overlay& o, const Bytes& graphic, int frame) {
        for (int i = 0; i < o.width; i++)
            for (int k = 0; k < o.height; k++) {
                const uint8_t b = graphic[size_t(frame) * o.width * o.height + size_t(i) * o.height + k];
                // Pixels right of or below the wall are left out, and 0 is skipped only for a
                // transparent overlay; an opaque one writes its zeros. A 6 x 6 overlay at column
                // 12, row 26 of a 16 x 30 wall keeps its first 4 columns and 4 rows.
                if (o.column + i >= w || o.row + k >= h || (o.transparent && !b)) continue;
                t[size_t(o.column + i) * h + o.row + k] = b;
            }
    }
    void expect_in(uint32_t address, const char* what) const {
        ASSERT_NE(address, 0u) << what;
        for (int u = 0; u < w; u++)
            for (int v = 0; v < h; v++)
                ASSERT_EQ(Game_ToHostAs<const uint8_t>(address)[u * 256 + v], t[size_t(u) * h + v]) << what << " " << u << "," << v;
    }
};

TEST_F(Lab, StaticOverlaysAreBakedAndClipped) {
    // Overlay graphic 1: 4 x 3, with zero bytes; graphic 2 reaches past the wall.
    Bytes sign = by_columns(5, 4, 3, 1);
    // With three bytes to a column these are row 1 of column 0 and row 0 of column 2. They are the
    // only zeros in the graphic.
    sign[1] = sign[6] = 0;
    const Bytes big = by_columns(6, 6, 6, 1);
    // The same sign is drawn once opaque and once transparent, so the two zeros must show as 0 in
    // one place and as the wall's own pixels in the other.
    const lw::Overlay opaque{1, 1, 0, 10, 20, 4, 3}, see_through{1, 1, 1, 2, 2, 4, 3}, edge{2, 1, 0, 12, 26, 6, 6};
    lw::Lab lab;
    lab.floors = {{0, 1, 1, 0}};
    // Kind 2 (one frame) and kind 3 (four frames), side by side in one buffer.
    lab.walls = {wall(1, 1, 16, 30, {opaque, see_through, edge}), wall(2, 4, 16, 30, {see_through})};
    install(lab, {{1, by_columns(1, 16, 30, 1)}, {2, by_columns(2, 16, 30, 4)}}, {}, {{1, sign}, {2, big}},
            {{1, floor_runs(4, 1)}});
    ASSERT_EQ(Load_lab_data(), 1);
    WallImage composite(1, 0, 16, 30);
    composite.draw(opaque, sign, 0);
    composite.draw(see_through, sign, 0);
    composite.draw(edge, big, 0);
    composite.expect_in(Get_3D_wall_graphic(1, 0), "kind 2");
    for (int k = 0; k < 4; k++) {
        WallImage frame(2, k, 16, 30);
        frame.draw(see_through, sign, 0);
        frame.expect_in(slot_address_of(Wall_graphic_slots[1][k]), "kind 3 frame");
    }
    // The clipped overlay wrote nothing past its texture: every byte of the
    // (cleared) buffer that no texture covers is still 0.
    ASSERT_EQ(Texture_buffer_count, 1);
    const uint32_t buffer = Texture_buffer_handles[0];
    // All walls are 16 wide, so their textures lie one below the other in the same 16 lines: five
    // of 30 rows use 150 of the 256 bytes of a line.
    std::vector<bool> covered(16 * 256, false);
    for (const uint32_t slot : {Wall_graphic_slots[0][LAB_COMPOSITE_SLOT], Wall_graphic_slots[1][0], Wall_graphic_slots[1][1],
                                Wall_graphic_slots[1][2], Wall_graphic_slots[1][3]}) {
        // The map of covered bytes describes a single buffer, so a texture from another one would
        // make it meaningless.
        ASSERT_EQ(+entry(slot).handle, buffer);
        for (int u = 0; u < 16; u++)
            for (int v = 0; v < 30; v++) covered[size_t(u) * 256 + entry(slot).offset + v] = true;
    }
    const uint8_t* bytes = at(MEM_GetPointer(buffer));
    for (size_t i = 0; i < covered.size(); i++)
        if (!covered[i]) {
            // A spill into a neighbouring texture is found by the image checks above; this one
            // finds a spill into the unused part of a line.
            ASSERT_EQ(bytes[i], 0) << "line " << i / 256 << " byte " << i % 256;
        }
    EXPECT_EQ(claimed_handles(), 0);
}

TEST_F(Lab, AnimatedOverlaysFollowTheirPhases) {
    // The same pixels serve twice: whole for the opaque banner, and with holes for the transparent
    // flame.
    const Bytes torch = by_columns(7, 2, 3, 3);
    Bytes holes = torch;
    // Transparent pixels that move from frame to frame (frames of 2 x 3):
    // a frame's rectangle not restored would shine through the next one's.
    for (size_t i = 0; i < holes.size(); i++)
        if ((i + i / 6) % 2 == 0) holes[i] = 0;
    // The flame's zeros lie at bytes 0, 2 and 4 in frames 0 and 2 and at 1, 3 and 5 in frame 1. A
    // pixel left over from the frame before would show through them, so the composite must start
    // from the plain wall each time.
    const lw::Overlay flame{1, 3, 1, 1, 2, 2, 3}, banner{2, 1, 0, 4, 1, 2, 3};
    lw::Lab lab;
    lab.floors = {{0, 1, 1, 0}};
    // Kind 4 twice (same overlay, other phase keys) and kind 5 (two wall frames).
    lab.walls = {wall(1, 1, 8, 8, {flame, banner}), wall(1, 1, 8, 8, {flame}), wall(2, 2, 8, 8, {flame}, 0x01)};
    install(lab, {{1, by_columns(1, 8, 8, 1)}, {2, by_columns(2, 8, 8, 2)}}, {}, {{1, holes}, {2, torch}},
            {{1, floor_runs(4, 1)}});
    ASSERT_EQ(Load_lab_data(), 1);
    ASSERT_EQ(Wall_animation_kind[0], 4);
    ASSERT_EQ(Wall_animation_kind[2], 5);
    // Seven steps take the three overlay frames and the two wall frames through more than one
    // round.
    for (int step = 0; step < 7; step++) {
        SCOPED_TRACE(step);
        // The composites are redrawn for the current phases before they are compared, and the
        // phases move on only at the end of the step. The other way round, the lookups and the
        // expected frames would belong to different phases.
        Update_animated_walls();
        for (uint16_t w = 0; w < 3; w++) {
            const int wall_frame = int(Get_animation_frame(w == 2 ? 1 : 0, w == 2 ? 2 : 1, w));
            WallImage want(w == 2 ? 2 : 1, wall_frame, 8, 8);
            // The phase key of an overlay is its index in the wall plus 8 times the wall's index,
            // so the first overlay of wall 1 has key 8. Walls with the same overlay can therefore
            // show different frames at the same time.
            want.draw(flame, holes, int(Get_animation_frame(0, 3, uint16_t(0 + 8 * w))));
            if (w == 0) want.draw(banner, torch, 0);
            want.expect_in(Get_3D_wall_graphic(uint16_t(w + 1), 0), "composite");
        }
        Update_animation_phases();
    }
    EXPECT_EQ(claimed_handles(), 0);
}

// ---- Lookups --------------------------------------------------------------------

TEST_F(Lab, LookupsGiveNothingBeyondTheirTablesAndForMissingGraphics) {
    lw::Lab lab;
    lab.floors = {{0, 2, 1, 0}};
    // Only the first object can be drawn: the second has graphic number 0 and the third has no
    // frames.
    lab.objects = {object(1, 5, 4, 4), object(0, 1, 4, 4), object(1, 0, 4, 4)};
    lab.walls = {wall(1, 1, 4, 4, {}, 0x40), wall(0, 1, 4, 4)};
    lab.walls[0].colour = 0x10A;  // its low byte, 10, names the colour
    install(lab, {{1, by_columns(1, 4, 4, 1)}}, {{1, by_rows(2, 4, 4, 5)}}, {}, {{1, floor_runs(4, 2)}});
    ASSERT_EQ(Load_lab_data(), 1);
    // Lookup numbers count from 1, so 0 is no object, and 4 is the first number behind a table of
    // three. The 0xFFFF given as the first argument means that the object is no NPC.
    for (uint16_t n : {0, 4, 0xFFFF}) EXPECT_EQ(Get_3D_object_graphic(0xFFFF, n, 0), 0u) << n;
    for (uint16_t n : {0, 3}) EXPECT_EQ(Get_3D_wall_graphic(n, 0), 0u) << n;
    for (uint16_t n : {0, 2}) EXPECT_EQ(Get_3D_floor_graphic(n, 0), 0u) << n;
    EXPECT_EQ(Get_3D_object_graphic(0xFFFF, 2, 0), 0u) << "graphic number 0";
    EXPECT_EQ(Get_3D_object_graphic(0xFFFF, 3, 0), 0u) << "no frames";
    EXPECT_EQ(Get_3D_wall_graphic(2, 0), 0u) << "graphic number 0";
    EXPECT_NE(Get_3D_wall_colour_table(1), 0u);
    // The table starts on a 256-byte boundary, so a colour can be placed in the low byte of its
    // address.
    EXPECT_EQ(Get_3D_wall_colour_table(1) & 255, 0u);
    EXPECT_EQ(Get_3D_wall_colour_table(2), 0u);
    // Only the wall with flag 0x40 gets a table; the other one costs no block.
    EXPECT_EQ(blocks_of(Wall_shade_table_type), 1);
    // An NPC that does not animate shows frame 5 / 2 = 2 and records it.
    NpcSlots[3].flags = 0;
    // NPC number 4 uses slot 3, because the numbers count from 1 and the slots from 0.
    expect_texture(Get_3D_object_graphic(4, 1, 9), 2, 2, 4, 4, "still NPC");
    EXPECT_EQ(+NpcSlots[3].walk_phase, 2);
    NpcSlots[3].flags = NPC_FLAG_MOVING;
    const int frame = int(Get_animation_frame(0, 5, 9));
    // The moving NPC shows the frame for phase key 9, the last argument, and the lookup writes the
    // frame it chose to the slot, as it does for the still one.
    expect_texture(Get_3D_object_graphic(4, 1, 9), 2, frame, 4, 4, "moving NPC");
    EXPECT_EQ(+NpcSlots[3].walk_phase, frame);
    const FloorTextureEntry& f = Floor_graphic_table[0][Get_animation_frame(0, 2, 5)];
    // The expected address repeats the alignment of the floor buffers, so the lookup must skip the
    // same unused start of the block.
    EXPECT_EQ(Get_3D_floor_graphic(1, 5), ((MEM_GetPointer(f.handle) + 256) & ~255u) + f.offset);
}

// ---- Object-group scaling -----------------------------------------------------

TEST_F(Lab, ObjectGroupOffsetsFollowTheScaleExponent) {
    // Exponent 9 keeps the offsets; each step below halves them and each step above doubles them.
    // The halves truncate toward zero, so -3 becomes -1 and then 0, where a plain shift would give
    // -2 and -1. Doubling 20000 gives 40000, which wraps to -25536 in 16 bits.
    struct Case {
        uint16_t exponent;
        int16_t in[3], out[3];
    };
    const Case cases[] = {
        {9, {-3, 100, 7}, {-3, 100, 7}},
        {8, {-3, 100, 7}, {-1, 50, 3}},
        {7, {-3, 101, -7}, {0, 25, -1}},
        {10, {-3, 100, 20000}, {-6, 200, -25536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exponent);
        lw::Lab lab;
        lab.header.scale_exponent = c.exponent;
        lw::Group g;
        // Entries 0 and 7 are the first and last of a group, so a loop that stops too early is
        // noticed.
        g.entries[0] = {c.in[0], c.in[1], c.in[2], 1};
        g.entries[7] = {c.in[0], c.in[1], c.in[2], 0};  // empty entries too
        lab.groups = {lw::Group{}, g};
        lab.floors = {{0, 1, 1, 0}};
        install(lab, {}, {}, {}, {{1, floor_runs(4, 1)}});
        ASSERT_EQ(Load_lab_data(), 1);
        // The loaded block is changed in place, so the result is read from the lab data itself. A
        // group takes 66 bytes, 2 and then eight entries of 8, and the second group starts at 40 +
        // 66: its entry 7 has its second offset at byte 106 + 2 + 56 + 2 = 166.
        const uint8_t* data = at(MEM_GetPointer(Lab_data_handle));
        for (int e : {0, 7})
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(int16_t(data[40 + 66 + 2 + 8 * e + 2 * i] | data[40 + 66 + 3 + 8 * e + 2 * i] << 8), c.out[i]);
        Free_lab_data();
        MEM_KillMemory(MapInfo.data_handle);
        MapInfo.data_handle = 0;
    }
}

// ---- Shading --------------------------------------------------------------------

class Shading : public Lab {
protected:
    // A palette whose colour i is (i, 255 - i, i / 2), colour 10 (0, 0, 255),
    // colour 1 (200, 100, 40), and the colour search over it.
    void SetUp() override {
        Lab::SetUp();
        for (int i = 0; i < 256; i++) {
            Current_palette.colours[i][0] = uint8_t(i);
            Current_palette.colours[i][1] = uint8_t(255 - i);
            Current_palette.colours[i][2] = uint8_t(i / 2);
        }
        // These three replace values written by the loop, so they must follow it. The red at 255
        // serves the test of the translucent walls.
        const uint8_t blue[3] = {0, 0, 255}, warm[3] = {200, 100, 40}, red[3] = {255, 0, 0};
        std::memcpy(Current_palette.colours[10], blue, 3);
        std::memcpy(Current_palette.colours[255], red, 3);
        std::memcpy(Current_palette.colours[1], warm, 3);
        // With nothing excluded, the search may answer with any of the 256 colours.
        std::memset(GFX_ColourExclusion, 0, sizeof GFX_ColourExclusion);
        // The search table is made from the palette, so a palette changed after this line would
        // not be found by it.
        GFX_BuildColourTable(Game_ToGame(&Current_palette), 0, 256);
    }
    void load_with(uint16_t mode, lw::Lab lab = {}) {
        lab.floors = {{0, 1, 1, 0}};
        install(lab, {{1, by_columns(1, 4, 4, 1)}}, {{1, by_rows(2, 8, 8, 2)}}, {}, {{1, floor_runs(4, 1)}});
        // The environment is set before the load, as the palette mode must be known when the
        // tables are made.
        MapInfo.environment = mode;
        ASSERT_EQ(Load_lab_data(), 1);
    }
    // The address is asked for on each use and not stored, because the block of the tables can
    // move.
    static const uint8_t* tables() { return at(Get_3D_shade_tables_address()); }
    // The expected colours come from the same search the game uses, so these tests check the
    // mixing sums and leave the search itself aside.
    static uint32_t nearest(int r, int g, int b) { return GFX_FindClosestColour(uint32_t(r), uint32_t(g), uint32_t(b)); }
};

TEST_F(Shading, TablesFadeTowardTheLabColour) {
    load_with(0);
    EXPECT_EQ(shading_valid, 0) << "cleared by the load";
    EXPECT_EQ(Get_3D_shade_tables_address() & 255, 0u);
    // Only the difference matters, since the load may have pushed the pointer already.
    const uint32_t pushes = UI_service_counters.push_pointer_calls;
    Update_3D_shade_after_light(0, 0, 0);
    EXPECT_EQ(shading_valid, 1);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, pushes + 1) << "the busy pointer meanwhile";
    EXPECT_EQ(UI_service_counters.pointer_depth, 0u);
    for (int c = 0; c < 256; c++) ASSERT_EQ(tables()[c], c) << "table 0";
    // The rest of a colour is (64 - level) / 64 of its distance from the fade colour. Level 32
    // leaves half of (200, 100, 40). Level 62 leaves 2 / 64, where 400 / 64, 200 / 64 and 80 / 64
    // truncate to 6, 3 and 1.
    EXPECT_EQ(tables()[32 * 256 + 1], nearest(100, 50, 20));
    EXPECT_EQ(tables()[62 * 256 + 1], nearest(6, 3, 1));
    // The last table holds index 0 itself, whatever that colour looks like; in this palette it is
    // (0, 255, 0).
    for (int c = 0; c < 256; c++) ASSERT_EQ(tables()[63 * 256 + c], 0) << "palette mode 0: all black";
    // A second call without a light change does nothing, not even the pointer.
    Update_3D_shade_after_light(255, 255, 255);
    EXPECT_EQ(UI_service_counters.push_pointer_calls, pushes + 1);
    // The fade colour passed to the second call was white, so the unchanged dark entry shows that
    // it was ignored while the tables were valid.
    EXPECT_EQ(tables()[62 * 256 + 1], nearest(6, 3, 1));
    // A brighter fade colour: the negative difference truncates toward zero.
    shading_valid = 0;
    // Clearing the flag is what makes the new fade colour count. Colour 0 at level 1 has the
    // differences -255, 0 and -255 from white.
    Update_3D_shade_after_light(255, 255, 255);
    EXPECT_EQ(tables()[1 * 256 + 0], nearest(4, 255, 4)) << "255 + (-255 * 63) / 64 = 4";
}

TEST_F(Shading, PaletteModeOneLeavesTheInterfaceColours) {
    load_with(1);
    Update_3D_shade_after_light(30, 40, 50);
    // Colour 200 keeps its index at all 64 levels, even at the last one, where the colours below
    // 192 turn to 0.
    for (int level = 0; level < 64; level++) ASSERT_EQ(tables()[level * 256 + 200], 200) << level;
    EXPECT_EQ(tables()[63 * 256 + 100], 0);
    // 191 and 192 are the two sides of the limit between faded and fixed colours.
    EXPECT_EQ(tables()[63 * 256 + 191], 0);
    EXPECT_EQ(tables()[63 * 256 + 192], 192);
}

TEST_F(Shading, TranslucentWallsMixAllColoursHalfway) {
    lw::Lab lab;
    lab.walls = {wall(1, 1, 4, 4), wall(1, 1, 4, 4, {}, 0x40)};
    lab.walls[1].colour = 0x10A;  // a colour above 255 names its low byte, 10
    // Palette mode 1 keeps the upper colours out of the fading, but the loop below expects the
    // mixing table to cover all 256.
    load_with(1, lab);
    Update_3D_shade_after_light(0, 0, 0);
    const uint8_t* table = at(Get_3D_wall_colour_table(2));
    // Red falls from 255 to 127, as 255 / 2 truncates, and blue is 255 + (0 - 255) / 2 = 128.
    // Taking the half from the wall's colour, not from the other one, decides which side the odd
    // unit falls on.
    EXPECT_EQ(table[255], nearest(127, 0, 128)) << "(255, 0, 0) through (0, 0, 255)";
    for (int c = 0; c < 256; c++) {
        const uint8_t* rgb = Current_palette.colours[c];
        ASSERT_EQ(table[c], nearest(rgb[0] / 2, rgb[1] / 2, 255 + (rgb[2] - 255) / 2)) << c;
    }
}

TEST_F(Shading, CyclingRotatesTablesBelow63AndRefusesA2DMap) {
    load_with(0);
    Update_3D_shade_after_light(0, 0, 0);
    // The tables are copied because the cycling changes them in place.
    std::vector<uint8_t> before(tables(), tables() + 64 * 256);
    // The range is given as first colour and count, so 64 and 8 mean colours 64 to 71. The last
    // entry goes to the front and the others move up by one; 63 and 72 next to the range must
    // stay.
    Update_3D_shade_tables(64, 8);
    for (int level = 0; level < 63; level++) {
        const uint8_t* row = tables() + level * 256;
        EXPECT_EQ(row[64], before[level * 256 + 71]) << level;
        for (int c = 65; c <= 71; c++) EXPECT_EQ(row[c], before[level * 256 + c - 1]) << level;
        EXPECT_EQ(row[63], before[level * 256 + 63]);
        EXPECT_EQ(row[72], before[level * 256 + 72]);
    }
    EXPECT_EQ(0, std::memcmp(tables() + 63 * 256, before.data() + 63 * 256, 256)) << "table 63 stays";
    // The tables stay valid, so the next light update does not rebuild them and the rotation is
    // kept.
    EXPECT_EQ(shading_valid, 1);
    MapInfo.is_3d = 0;
    const std::vector<uint8_t> now(tables(), tables() + 64 * 256);
    Update_3D_shade_tables(64, 8);
    EXPECT_TRUE(has_error(error_lines(), "3D colour cycling in a 2D map.", 2095));
    // The refused call must leave all 64 tables as they were, not only report the error.
    EXPECT_EQ(0, std::memcmp(tables(), now.data(), now.size()));
}

TEST_F(Shading, DepthShadeTable) {
    struct Case {
        // The level is (index - start) / step, held between 0 and 63. With 100 and 10, index 119
        // gives 19 / 10 = 1 and 730 gives 63. A step of 0 gives 63 everywhere instead of a
        // division by zero, and a start beyond the 1024 entries leaves them all at 0.
        uint16_t start, step;
        std::vector<std::pair<int, int>> entries;  // index, level
    };
    const Case cases[] = {
        {100, 10, {{0, 0}, {99, 0}, {100, 0}, {109, 0}, {110, 1}, {119, 1}, {730, 63}, {739, 63}, {1023, 63}}},
        {1000, 1, {{999, 0}, {1000, 0}, {1010, 10}, {1023, 23}}},
        {0, 0, {{0, 63}, {1023, 63}}},
        {5000, 3, {{0, 0}, {1023, 0}}},
    };
    for (const Case& c : cases) {
        Build_depth_shade_table(c.start, c.step);
        for (const auto& [i, level] : c.entries) EXPECT_EQ(Depth_shade_table[i], level) << c.start << " " << i;
    }
    // The load builds it from the lab's start and step.
    lw::Lab lab;
    lab.header.shading_start = 3;
    lab.header.shading_step = 2;
    load_with(0, lab);
    EXPECT_EQ(Depth_shade_table[2], 0);
    // Index 7 is 4 past the start of 3, and with a step of 2 that is level 2.
    EXPECT_EQ(Depth_shade_table[7], 2);
}

// ---- Moving blocks ------------------------------------------------------------

// With every allocation moving every movable block: the aligned tables keep
// their contents, the lookups follow the moved Texture buffers, Floor buffers
// stay where they are, and the free leaves no block of the four types.
TEST_F(Shading, MovedBlocksKeepTheirContents) {
    // The mode is switched on before the load, so the blocks move while the lab is being prepared
    // as well as afterwards. TearDown switches it off again.
    MEM_StressMode = 1;
    lw::Lab lab;
    lab.objects = {object(1, 2, 8, 8)};
    lab.walls = {wall(1, 1, 4, 4, {}, 0x40)};
    load_with(0, lab);
    Update_3D_shade_after_light(10, 20, 30);
    // Contents are copied and addresses are noted separately, since the first must survive the
    // moves and the second must change.
    const std::vector<uint8_t> shade(tables(), tables() + 64 * 256);
    const std::vector<uint8_t> colour(at(Get_3D_wall_colour_table(1)), at(Get_3D_wall_colour_table(1)) + 256);
    const uint32_t floor_at = MEM_GetPointer(Floor_buffer_handles[1]);
    const uint32_t texture_at = MEM_GetPointer(Texture_buffer_handles[0]);
    const uint32_t shade_at = MEM_GetPointer(Lab_shade_tables_handle);
    std::vector<uint32_t> fillers;
    // The blocks themselves are not used; each allocation is only there to make the others move.
    // Their sizes differ, from 40 to 160 bytes.
    for (int i = 0; i < 6; i++) fillers.push_back(MEM_AllocDefault(uint32_t(40 + 24 * i)));
    // Without proof that the blocks did move, the comparisons below would say nothing.
    EXPECT_NE(MEM_GetPointer(Texture_buffer_handles[0]), texture_at) << "the stress mode moved it";
    EXPECT_NE(MEM_GetPointer(Lab_shade_tables_handle), shade_at);
    EXPECT_EQ(MEM_GetPointer(Floor_buffer_handles[1]), floor_at) << "floor buffers never move";
    // The tables start at an aligned address inside their block, and a move can change how far
    // that lies from the block's start, so the data must be shifted to fit.
    EXPECT_EQ(0, std::memcmp(tables(), shade.data(), shade.size()));
    EXPECT_EQ(0, std::memcmp(at(Get_3D_wall_colour_table(1)), colour.data(), 256));
    // The lookups go through handles each time, so they must find the textures at the new place
    // without the slots being filled again.
    expect_texture(Get_3D_object_graphic(0xFFFF, 1, 0), 2, int(Get_animation_frame(0, 2, 0)), 8, 8, "moved object");
    expect_texture(Get_3D_wall_graphic(1, 0), 1, 0, 4, 4, "moved wall");
    for (uint32_t h : fillers) MEM_KillMemory(h);
    Free_lab_data();
    EXPECT_EQ(blocks_of_3d_types(), 0);
}

}  // namespace
