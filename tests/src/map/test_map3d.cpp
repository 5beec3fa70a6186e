// The 3D map module on fixture maps (square size 512): conversions, square
// entry and line of sight, collision with its zones, bands, objects and NPC
// footprints, the party's moves by keys and mouse zones, the window sizes,
// view directions, light and depth scales, the engine set-up's failures, the
// edge turns and looks, and the rating of picks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "map_fixture.h"
#include "platform/input.h"
#include "src/ui/pointers.h"
#include "platform/routines.h"
#include "src/game.h"
#include "src/game_screens.h"
#include "src/gametext.h"
#include "src/ui/control.h"
#include "src/map/lab_prep.h"
#include "src/map/map3d.h"
#include "src/map/map3d_move.h"
#include "src/map/map3d_pick.h"
#include "src/map/map_pum.h"
#include "src/map/npc_slots.h"
#include "src/party.h"
#include "src/prtlogic.h"
#include "src/ui/ui_services.h"
#include "src/ui/userface.h"
#include "zk/error.h"

namespace {

using map_test::Bytes;

constexpr int32_t kSize = 512;
constexpr uint32_t kBlocks = 1u << 11;  // blocks travel mode 0

// '#' wall 1 (blocks), 'o' wall 2 (open), 'f' blocking floor 1, 'c' a
// blocking ceiling (floor 1 as byte 2), 'g' object group 1 (one 128-wide
// blocking object in the square's middle), 'X' a wall number beyond the
// lab's walls, 'F' a floor number beyond its floors, 'G' a group beyond.
class Map3D : public map_test::MapDir {
protected:
    void SetUp() override {
        MapDir::SetUp();
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        DebugSwitch = 0;
        Frame_ticks = 1;
        R3D_frame = Frame3D{};
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
    }
    void TearDown() override {
        std::memset(keyboard_keys, 0, sizeof keyboard_keys);
        std::memset(NpcSlots, 0, sizeof NpcSlots);
        Quit_flag = 0;
        Exit_reason = 0;
        MapDir::TearDown();
    }

    void world(const std::vector<std::string>& rows) {
        std::vector<std::array<uint8_t, 3>> squares;
        for (const std::string& row : rows)
            for (char c : row) {
                std::array<uint8_t, 3> s{0, 0, 0};
                if (c == '#') s[0] = 101;
                if (c == 'o') s[0] = 102;
                if (c == 'X') s[0] = 103;
                if (c == 'f') s[1] = 1;
                if (c == 'c') s[2] = 1;
                if (c == 'F') s[1] = 9;
                if (c == 'g') s[0] = 1;
                if (c == 'G') s[0] = 7;
                squares.push_back(s);
            }
        Bytes lab = map_test::lab_data(1, {kBlocks}, 1, {{kBlocks, 0}, {0, 0}});
        // Group 1: one entry, object 1 in the middle of the square.
        for (int k = 0; k < 8; k++) {
            const size_t at = 40 + 2 + 8u * k;
            map_test::put16(lab, at, k == 0 ? 256 : 0);
            map_test::put16(lab, at + 2, k == 0 ? 256 : 0);
            map_test::put16(lab, at + 4, 0);
            map_test::put16(lab, at + 6, k == 0 ? 1 : 0);
        }
        map_test::put16(lab, 26, 9);  // the group offsets stay as written
        const size_t object = 40 + 66 + 2 + 10 + 2;
        map_test::put32(lab, object, kBlocks);
        map_test::put16(lab, object + 12, 128);
        install(map_test::map_data(uint8_t(rows[0].size()), uint8_t(rows.size()), squares, true), {}, {}, lab);
        square_size_3d = kSize;
        Lab_records.header.scale_exponent = 9;
    }
    static std::vector<std::string> open_rows() { return std::vector<std::string>(10, ".........."); }

    // The centre of square (x, y).
    static std::pair<int32_t, int32_t> centre(int16_t x, int16_t y) {
        int32_t px, pz;
        Convert_square_to_3D(x, y, &px, &pz);
        return {px, pz};
    }
    static void party_at(int16_t x, int16_t y) {
        GameState.x = uint16_t(x);
        GameState.y = uint16_t(y);
        const auto [px, pz] = centre(x, y);
        camera_3d = Camera3D{};
        Set_camera_3D_position(px, pz);
    }
};

// ---- Coordinates, entry and sight ------------------------------------------------------------

TEST_F(Map3D, ConversionsAndTheCameraOnASquare) {
    square_size_3d = kSize;
    MapInfo.height = 40;
    int32_t x, z;
    Convert_square_to_3D(1, 1, &x, &z);
    EXPECT_EQ(x, 256);
    EXPECT_EQ(z, 20224);
    struct Case {
        int32_t x, z;
        uint16_t sx, sy;
    };
    for (const Case& c : {Case{511, 19968, 1, 1}, Case{512, 0, 2, 40}, Case{0, 20479, 1, 1}}) {
        uint16_t sx, sy;
        Convert_3D_to_square(c.x, c.z, &sx, &sy);
        EXPECT_EQ(sx, +c.sx) << c.x << "," << c.z;
        EXPECT_EQ(sy, +c.sy) << c.x << "," << c.z;
    }
    // A negative position lies far outside (unsigned division).
    uint16_t sx, sy;
    Convert_3D_to_square(-1, 0, &sx, &sy);
    EXPECT_EQ(sx, 0);
    for (uint16_t d = 0; d < 4; d++) {
        GameState.view_direction = d;
        camera_3d.x_fraction = 7;
        Set_3D_camera_position(3, 4);
        EXPECT_EQ(+camera_3d.angle, uint32_t((4 - d) & 3) << 28) << "direction " << d;
        EXPECT_EQ(+camera_3d.x, 2 * kSize + 256);
        EXPECT_EQ(+camera_3d.z, 256 + 36 * kSize);
        EXPECT_EQ(+camera_3d.x_fraction, 0);
    }
}

TEST_F(Map3D, SquareEntryAndLineOfSight) {
    world({"#o.f.c.XFG", "..........", "..#.......", "..........", "..........", "..........", "....#.....",
           "..........", "..........", ".........."});
    struct Entry {
        uint16_t x, y, travel, can;
    };
    for (const Entry& e : {Entry{1, 1, 0, 0}, Entry{1, 1, 1, 1}, Entry{2, 1, 0, 1}, Entry{4, 1, 0, 0},
                           Entry{6, 1, 0, 0}, Entry{8, 1, 0, 1}, Entry{9, 1, 0, 1}, Entry{10, 1, 0, 1},
                           Entry{0, 1, 0, 0}, Entry{11, 1, 0, 0}, Entry{1, 11, 0, 0}, Entry{1, 0, 0, 0}})
        EXPECT_EQ(Can_enter_3D_square(+e.x, +e.y, MOVER_NONE_3D, +e.travel), +e.can) << e.x << "," << e.y << " t" << e.travel;
    struct Sight {
        uint16_t x1, y1, x2, y2, blocked;
    };
    const Sight cases[] = {
        {2, 2, 3, 3, 0},  // adjacent, diagonal: nothing tested
        {2, 2, 2, 2, 0},  {1, 3, 4, 4, 1},  // (2, 3), (3, 3): the wall at (3, 3)
        {1, 2, 4, 3, 0},  // (2, 2), (3, 2): the row changes only at the target
        {5, 5, 5, 9, 1},  // (5, 6), (5, 7), (5, 8): the wall at (5, 7)
        {3, 3, 3, 5, 0},  // the start square is never tested
        {5, 9, 5, 7, 0},  // nor the target
        {3, 2, 3, 4, 1},  {2, 1, 2, 3, 0},
    };
    for (const Sight& c : cases)
        EXPECT_EQ(Check_3D_line_of_sight(c.x1, c.y1, c.x2, c.y2, MOVER_NONE_3D, 0), c.blocked)
            << c.x1 << "," << c.y1 << " -> " << c.x2 << "," << c.y2;
    // The open wall is seen through; travel mode 1 passes the blocking one.
    EXPECT_EQ(Check_3D_line_of_sight(1, 1, 3, 1, 0, 0), 0u);
    EXPECT_EQ(Check_3D_line_of_sight(5, 5, 5, 9, 0, 1), 0u);
}

// ---- Collision -------------------------------------------------------------------------------

TEST_F(Map3D, SquareZonesAndTheBorderBand) {
    square_size_3d = kSize;
    struct Zone {
        int32_t px, pz;
        uint16_t zone;
    };
    for (const Zone& c : {Zone{0, 0, 0}, Zone{127, 127, 0}, Zone{128, 0, 1}, Zone{383, 0, 1}, Zone{384, 0, 2},
                          Zone{0, 128, 3}, Zone{256, 256, 4}, Zone{511, 256, 5}, Zone{0, 384, 6}, Zone{511, 511, 8}})
        EXPECT_EQ(Get_square_zone(+c.px, +c.pz), +c.zone) << c.px << "," << c.pz;
    square_size_3d = 128;  // a margin of 50 below 204
    EXPECT_EQ(Get_square_zone(49, 50), 3);
    EXPECT_EQ(Get_square_zone(77, 77), 4);
    EXPECT_EQ(Get_square_zone(78, 77), 5);

    // Square (5, 5) has a blocked southern neighbour (5, 6).
    world({"..........", "..........", "..........", "..........", "..........", "....#.....", "..........",
           "..........", "..........", ".........."});
    const auto [cx, cz] = centre(5, 5);
    const int32_t band_z = cz - 256 + 60;  // inside the south band (zone 1)
    struct Move {
        int32_t x, z, dx, dz;
        uint16_t ok;
    };
    const Move moves[] = {
        {cx, cz, 0, -150, 0},         // from the centre into the band: refused
        {cx, band_z, 0, 40, 1},       // in the band, north
        {cx, band_z, 30, 0, 1},       // along the band
        {cx, band_z, 0, -10, 0},      // further south
        {cx, cz, 0, -50, 1},          // short of the band
        {cx - 128, cz, -200, 0, 1},   // to the west square
        {cx, cz, 0, 10 * kSize, 0},   // off the map's edge
    };
    for (const Move& m : moves)
        EXPECT_EQ(Test_3D_move(+m.x, +m.z, +m.dx, +m.dz, MOVER_PARTY_3D, 0), +m.ok) << m.dx << "," << m.dz;
    // Debug mode passes walls, not the map's edge.
    DebugSwitch = 1;
    EXPECT_EQ(Test_3D_move(cx, cz, 0, -kSize, MOVER_PARTY_3D, 0), 1u);
    EXPECT_EQ(Test_3D_move(cx, cz, 0, 10 * kSize, MOVER_PARTY_3D, 0), 0u);
    EXPECT_EQ(Test_3D_move(cx, cz, 0, -kSize, 0, 0), 0u) << "NPCs are not in debug mode";
}

TEST_F(Map3D, SlidesObjectsAndNpcFootprints) {
    world({"..........", "..........", "....#.....", "...g......", "..........", "..........", "........#.",
           "..........", "..........", ".........."});
    // From (5, 4) north east with the wall at (5, 3) north: (0, dz) first,
    // refused, then (dx, 0).
    auto [x, z] = centre(5, 4);
    MoveRequest3D r{x, z, 300, 600, 0, MOVER_PARTY_3D};
    EXPECT_EQ(Check_3D_movement(&r), 1u);
    EXPECT_EQ(+r.dx, 300) << "north is the wall: the slide goes east";
    EXPECT_EQ(+r.dz, 0);
    // Into the wall at (9, 7) diagonally from (8, 8), both axes free: the
    // larger-or-equal dz goes first, else dx.
    std::tie(x, z) = centre(8, 8);
    r = MoveRequest3D{x, z, 600, 700, 0, MOVER_PARTY_3D};
    EXPECT_EQ(Check_3D_movement(&r), 1u);
    EXPECT_EQ(+r.dx, 0);
    EXPECT_EQ(+r.dz, 700);
    EXPECT_EQ(+r.z, z + 700);
    r = MoveRequest3D{x, z, 700, 700, 0, MOVER_PARTY_3D};
    Check_3D_movement(&r);
    EXPECT_EQ(+r.dz, 700);
    r = MoveRequest3D{x, z, 701, 700, 0, MOVER_PARTY_3D};
    Check_3D_movement(&r);
    EXPECT_EQ(+r.dx, 701);
    EXPECT_EQ(+r.dz, 0);
    EXPECT_EQ(+r.x, x + 701);
    r = MoveRequest3D{x, z, 10 * kSize, 0, 0, MOVER_PARTY_3D};
    EXPECT_EQ(Check_3D_movement(&r), 1u) << "the empty (0, dz) move passes";
    EXPECT_EQ(+r.x, x);
    // The object of group 1 in (4, 4): 128 wide around the square's middle.
    const auto [ox, oz] = centre(4, 4);
    EXPECT_EQ(Test_3D_move(ox - 256 - 10, oz, 10 + 256 - 65, 0, MOVER_PARTY_3D, 0), 1u);
    EXPECT_EQ(Test_3D_move(ox - 256 - 10, oz, 10 + 256 - 64, 0, MOVER_PARTY_3D, 0), 0u) << "the left edge is closed";
    EXPECT_EQ(Check_3D_object_collision(256 + 63, 256, 0, 0, 0, 0), 1u);
    EXPECT_EQ(Check_3D_object_collision(256 + 64, 256, 0, 0, 0, 0), 0u) << "the right edge is open";
    EXPECT_EQ(Check_3D_object_collision(256, 256, 0, 0, 1, 0), 0u) << "travel mode 1 passes";
    EXPECT_EQ(Check_3D_object_collision(256, 256, 0, 0, 0, 1), 0u) << "a group beyond the lab's";

    // NPC footprints: slot 3 with group 1, at (rx, rz) from the target; the
    // mover's place in its square (256) is compared with rx + 256 - 64 to
    // rx + 256 + 64 (the right edge open).
    const auto [tx, tz] = centre(2, 8);
    NpcSlot& s = NpcSlots[3];
    s.present = 1;
    s.graphics = 1;
    struct Foot {
        int32_t rx, rz;
        uint16_t graphics;
        uint16_t ok;
    };
    for (const Foot& f : {Foot{0, 0, 1, 0}, Foot{64, 0, 1, 0}, Foot{65, 0, 1, 1}, Foot{-63, 0, 1, 0},
                          Foot{-64, 0, 1, 1}, Foot{0, 64, 1, 0}, Foot{0, 0, 0, 1}, Foot{0, 0, 2, 1},
                          Foot{kSize, 0, 1, 1}}) {
        s.graphics = f.graphics;
        s.pixel_x = tx + f.rx;
        s.pixel_y = tz + f.rz;
        EXPECT_EQ(Test_3D_move(tx - 100, tz, 100, 0, MOVER_PARTY_3D, 0), +f.ok) << f.rx << " group " << f.graphics;
        EXPECT_EQ(Test_3D_move(tx - 100, tz, 100, 0, 3, 0), 1u) << "a mover skips its own slot";
    }
    // An NPC mover meets the party's footprint in its own group.
    s.graphics = 1;
    s.pixel_x = s.pixel_y = 0;
    camera_3d.x = tx + 10;
    camera_3d.z = tz;
    EXPECT_EQ(Test_3D_move(tx - 100, tz, 100, 0, 3, 0), 0u);
    s.present = 0;
}

// ---- Party moves -----------------------------------------------------------------------------

TEST_F(Map3D, KeyAndMouseMovesByTheirAmounts) {
    world(open_rows());
    party_at(5, 5);
    R3D_frame.sin = 0;
    R3D_frame.cos = 16384;  // facing north
    const Camera3D start = camera_3d;
    const auto moved = [&] {
        return (int64_t(camera_3d.z) * 65536 + camera_3d.z_fraction) - (int64_t(start.z) * 65536 + start.z_fraction);
    };
    // Scale 2 for exponent 9: the speeds are halved, truncating. One tick
    // passed since the frame before: Frame_ticks counts one more.
    ASSERT_EQ(Movement_scale_3D(), 2);
    Frame_ticks = 2;
    keyboard_keys[72] = 1;  // up: 166 / 2 x 16384 / 65536 = 20.75 units
    EXPECT_EQ(Do_3D_key_movement(), 1u);
    EXPECT_EQ(moved(), 83 * 16384);
    camera_3d = start;
    keyboard_keys[0x1D] = 1;  // control: 415 / 2 before the scale
    Do_3D_key_movement();
    EXPECT_EQ(moved(), 207 * 16384);
    keyboard_keys[0x1D] = 0;
    camera_3d = start;
    keyboard_keys[80] = 1;  // up and down: forward
    Do_3D_key_movement();
    EXPECT_EQ(moved(), 83 * 16384);
    keyboard_keys[72] = keyboard_keys[80] = 0;
    camera_3d = start;
    keyboard_keys[75] = keyboard_keys[77] = 1;  // left and right: left
    Frame_ticks = 3;
    Do_3D_key_movement();
    EXPECT_EQ(+camera_3d.angle, 80u << 16);
    keyboard_keys[0x38] = 1;  // alt: sidestep left by 134 / 2 along -X
    camera_3d = start;
    Do_3D_key_movement();
    EXPECT_EQ(int64_t(+camera_3d.x) * 65536 + +camera_3d.x_fraction, int64_t(+start.x) * 65536 - 67 * 16384);
    keyboard_keys[75] = keyboard_keys[77] = keyboard_keys[0x38] = 0;
    EXPECT_EQ(Do_3D_key_movement(), 0u);

    // A half unit along X never moves: its whole part is dropped.
    camera_3d = start;
    for (int i = 0; i < 4; i++) Make_3D_move(32768, 0);
    EXPECT_EQ(+camera_3d.x, +start.x);
    EXPECT_EQ(+camera_3d.x_fraction, 0);
    EXPECT_EQ(Party_moved_flag, 1);
    // Crossing into a new square enters it in the game state.
    Make_3D_move(0, 300 * 65536);
    EXPECT_EQ(+GameState.y, 4);
    EXPECT_EQ(+MapInfo.previous_y, 5) << "the move preparation kept the previous square";

    // Mouse: the bottom-middle zone walks back from 0 at 80 % of the window
    // height to close to 150 x t at the bottom row; scale 2 for exponent 9.
    View_3D_window = View3DWindow{0, 0, 360, 192};
    Frame_ticks = 2;
    struct Press {
        uint16_t x, y;
        int64_t dz;
    };
    for (const Press& p : {Press{180, 154, 0}, Press{180, 191, -(((191 - 154) * 150 / 38) / 2) * 16384},
                           Press{180, 100, (((115 - 100) * 230 / 115) / 2) * 16384}}) {
        camera_3d = start;
        Mouse_state.x = p.x;
        Mouse_state.y = p.y;
        Do_3D_mouse_movement();
        EXPECT_EQ(moved(), +p.dz) << p.x << "," << p.y;
    }
    // A second frame within the same tick (Frame_ticks 1) moves by nothing.
    Frame_ticks = 1;
    camera_3d = start;
    Do_3D_mouse_movement();
    keyboard_keys[72] = keyboard_keys[75] = 1;
    EXPECT_EQ(Do_3D_key_movement(), 1u);
    keyboard_keys[72] = keyboard_keys[75] = 0;
    EXPECT_EQ(std::memcmp(&camera_3d, &start, sizeof start), 0);
}

TEST(Map3DTables, MouseZonesAndEdges) {
    View_3D_window = View3DWindow{60, 32, 240, 128};
    struct Case {
        int16_t x, y;
        uint16_t zone, edge;
    };
    const Case cases[] = {
        {60, 32, 0, EDGE_TURN_LEFT},        {79, 43, 0, EDGE_TURN_LEFT},     {80, 43, 0, 0},
        {79, 51, 3, EDGE_TURN_LEFT},        {79, 52, 3, 3},
        {60, 159, 9, EDGE_HALF_LEFT},       {299, 32, 2, EDGE_TURN_RIGHT},  {299, 159, 11, EDGE_HALF_RIGHT},
        {180, 32, 1, EDGE_LOOK_UP},         {180, 34, 1, 1},                 {180, 159, 10, EDGE_LOOK_DOWN},
        {156, 32, 1, EDGE_LOOK_UP},         {155, 32, 1, 1},                 {180, 60, 4, 4},
        {59, 60, 12, 12},                   {300, 60, 12, 12},               {180, 160, 12, 12},
        {139, 43, 0, 0},                    {140, 45, 4, 4},                 {140, 108, 7, 7},
        {140, 107, 4, 4},                   {140, 134, 7, 7},                {140, 135, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Get_3D_mouse_zone(+c.x, +c.y), +c.zone) << c.x << "," << c.y;
        EXPECT_EQ(Get_3D_mouse_edge(+c.x, +c.y), +c.edge) << c.x << "," << c.y;
    }
    const uint16_t pointers[13] = {25, 1, 26, 5, 1, 6, 3, 17, 4, 7, 2, 8, 0};
    EXPECT_EQ(std::memcmp(Mouse_zone_pointers_3D, pointers, sizeof pointers), 0);
}

// ---- Window, directions, light ---------------------------------------------------------------

TEST(Map3DTables, ViewDirectionsLightAndDepthScales) {
    struct Direction {
        uint16_t angle, direction;
    };
    for (const Direction& d : {Direction{0, 0}, Direction{2048, 0}, Direction{2049, 3}, Direction{6144, 3},
                               Direction{6145, 2}, Direction{10240, 2}, Direction{10241, 1}, Direction{14336, 1},
                               Direction{14337, 0}, Direction{16383, 0}})
        EXPECT_EQ(View_direction_of_angle(+d.angle), +d.direction) << d.angle;
    EXPECT_EQ(Compute_base_light_level(96), 1000);
    EXPECT_EQ(Compute_base_light_level(1096), 0);
    EXPECT_EQ(Compute_base_light_level(1200), 0);
    EXPECT_EQ(Compute_base_light_level(-4), 1100);

    MapInfo = MapInfoRecord{};
    ActiveMemberHandle = 0;
    GameState.light_duration = 0;
    Base_light_level_3D = 1000;
    struct Light {
        uint16_t mode, strength;
        int16_t level;
    };
    for (const Light& l : {Light{0, 0, 1000}, Light{2, 0, 1000}, Light{3, 0, 0}, Light{1, 0, 250}, Light{1, 100, 1000},
                           Light{1, 50, 820}}) {
        MapInfo.light_mode = l.mode;
        GameState.light_strength = l.strength;
        GameState.light_duration = l.strength ? 10 : 0;
        EXPECT_EQ(Get_3D_light_level(), +l.level) << "mode " << l.mode << " strength " << l.strength;
    }
    // From 1000 toward 250: 37 steps of 20, then 10.
    GameState.light_duration = 0;
    Light_level_3D = 1000;
    int displays = 0;
    while (Light_level_3D != 250 && displays < 100) {
        Step_3D_light();
        displays++;
    }
    EXPECT_EQ(displays, 38);
    struct Depth {
        int16_t light;
        uint16_t scale;
    };
    DebugSwitch = 0;
    for (const Depth& d : {Depth{1000, 96}, Depth{1200, 1}, Depth{-5, 1096}, Depth{1095, 1}, Depth{0, 1096}}) {
        Light_level_3D = d.light;
        EXPECT_EQ(Depth_scale_for_light(), +d.scale) << d.light;
    }
    DebugSwitch = 1;
    EXPECT_EQ(Depth_scale_for_light(), 96) << "debug mode: the base light";
    DebugSwitch = 0;
    MapInfo = MapInfoRecord{};
}

// In a dark map lit by the party, an active member of race 1 sees by 25
// more light, up to 100 (base light 1000).
TEST_F(Map3D, ActiveMemberOfRaceOneSeesByMoreLight) {
    MapInfo.light_mode = 1;
    Base_light_level_3D = 1000;
    struct Race {
        uint8_t race;
        uint16_t strength;
        int16_t level;
    };
    for (const Race& r : {Race{1, 25, 820}, Race{1, 0, 580}, Race{1, 90, 1000}, Race{2, 25, 580}}) {
        std::string record(CHARACTER_DATA_SIZE, '\0');
        record[2] = char(r.race);
        ActiveMemberHandle = handle_with(record);
        GameState.light_strength = r.strength;
        GameState.light_duration = r.strength ? 10 : 0;
        EXPECT_EQ(Get_3D_light_level(), +r.level) << "race " << int(r.race) << " strength " << r.strength;
        MEM_KillMemory(ActiveMemberHandle);
    }
    ActiveMemberHandle = 0;
    GameState.light_duration = 0;
    MapInfo.light_mode = 0;
}

TEST_F(Map3D, WindowSizesTurnsAndLooks) {
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
    Engine_3D_map = Engine3DMap{};
    Engine_3D_map.target = Game_ToGame(&View_3D_OPM);
    struct Size {
        uint16_t option;
        View3DWindow window;
    };
    // Centred in the 360 x 192 map area, above the status area.
    for (const Size& s : {Size{100, {0, 0, 360, 192}}, Size{0, {120, 64, 120, 64}}, Size{50, {60, 32, 240, 128}}}) {
        EXPECT_EQ(Set_3D_window_size(+s.option), 0) << s.option;
        EXPECT_EQ(std::memcmp(&View_3D_window, &s.window, sizeof s.window), 0) << s.option;
        EXPECT_EQ(+View_3D_OPM.width, +s.window.width);
        EXPECT_EQ(+Engine_3D_map.window_height, +s.window.height);
        EXPECT_EQ(+Engine_3D_params.view_width, +s.window.width);
    }
    // Looking up with a 192-row window: 48, 96, no further; down likewise.
    Set_3D_window_size(100);
    camera_3d.look_offset = 0;
    for (int16_t expected : {48, 96, 96}) {
        Look_3D_up();
        EXPECT_EQ(+camera_3d.look_offset, expected);
    }
    camera_3d.look_offset = 0;
    for (int16_t expected : {-48, -96, -96}) {
        Look_3D_down();
        EXPECT_EQ(+camera_3d.look_offset, expected);
    }
    // An edge turn: 4096 in 8 steps with a frame and a refresh between.
    static int refreshes;
    refreshes = 0;
    UI_refresh_hook = [] { refreshes++; };
    const uint16_t depth = Module_depth;
    Module_depth = 0;
    camera_3d.angle = 0x3000u << 16;
    Turn_3D_view(4096);
    EXPECT_EQ(+camera_3d.angle, 0u) << "a full turn wraps";
    EXPECT_EQ(refreshes, 7);
    refreshes = 0;
    Turn_3D_view(-8192);
    EXPECT_EQ(+camera_3d.angle, 8192u << 16);
    EXPECT_EQ(refreshes, 15);
    UI_refresh_hook = nullptr;
    Module_depth = depth;
    OPM_Del(Game_ToGame(&View_3D_OPM));
    OPM_Del(Game_ToGame(&Screen_OPM));
}

// Touches mark the edge areas (one-shot marker, normal pointer) and show the
// zones' pointers; clicks on the edges turn or look at once; Page Up and
// Page Down look; other keys go to the party's keys (none here: 0).
TEST_F(Map3D, ViewObjectTouchesClicksAndKeys) {
    View_3D_window = View3DWindow{0, 0, 360, 192};
    UI_ResetServiceCounters();
    struct Touch {
        uint16_t x, y, marker;
        int pointer;
    };
    for (const Touch& t : {Touch{5, 5, 0, 0}, Touch{180, 0, 1, 0}, Touch{355, 5, 2, 0}, Touch{5, 190, 3, 0},
                           Touch{180, 191, 4, 0}, Touch{355, 190, 5, 0}, Touch{180, 100, EDGE_MARKER_NONE, 1},
                           Touch{30, 100, EDGE_MARKER_NONE, 5}}) {
        Mouse_state.x = t.x;
        Mouse_state.y = t.y;
        Touch_3D_view(0, 0, 0);
        EXPECT_EQ(Edge_marker_3D, +t.marker) << t.x << "," << t.y;
        EXPECT_EQ(+UI_service_counters.shown_pointer, Mouse_pointer_address(+t.pointer)) << t.x << "," << t.y;
    }
    const uint16_t depth = Module_depth;
    Module_depth = 0;
    camera_3d = Camera3D{};
    Mouse_state.x = 355;
    Mouse_state.y = 190;
    Click_3D_view(0, 0, 0);
    EXPECT_EQ(+camera_3d.angle, 8192u << 16) << "-8192 from 0";
    Mouse_state.x = 180;
    Mouse_state.y = 0;
    Click_3D_view(0, 0, 0);
    EXPECT_EQ(+camera_3d.look_offset, 48);
    Module_depth = depth;
    static InputEvent key;
    static uint32_t cell;
    const auto press = [](uint16_t code) {
        key.key = code;
        cell = Game_ToGame(&key);
        return Key_3D_view(0, Game_ToGame(&cell), 0);
    };
    EXPECT_EQ(press(276), 1u);
    EXPECT_EQ(+camera_3d.look_offset, 0);
    EXPECT_EQ(press(275), 1u);
    EXPECT_EQ(+camera_3d.look_offset, 48);
    EXPECT_EQ(press('x'), 0u);
}

// ---- Engine set-up ---------------------------------------------------------------------------

TEST_F(Map3D, EngineSetUpAndItsFailures) {
    world(open_rows());
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Screen_OPM), 0), 1);
    Lab_shade_tables_handle = MEM_AllocDefault(LAB_SHADE_TABLE_SIZE);
    ASSERT_NE(Lab_shade_tables_handle, 0u);
    struct Case {
        uint16_t exponent, width, depth, side;
        uint16_t ok;
        std::string error;
        int16_t shades[4];
    };
    const Case cases[] = {
        {9, 10, 12, 100, 1, "", {-20, -1, -18, 0}},
        {9, 10, 12, 50, 1, "", {-10, 0, -9, 0}},
        {11, 10, 12, 100, 0, "3DM: Illegal square size.", {}},
        {9, 101, 12, 100, 0, "3DM: Illegal map size.", {}},
        {9, 10, 41, 100, 0, "3DM: Illegal view depth.", {}},
    };
    for (const Case& c : cases) {
        R3D_Exit();
        Lab_records.header.scale_exponent = c.exponent;
        Lab_records.header.view_depth = c.depth;
        Lab_records.header.side_shade_strength = c.side;
        Lab_records.header.wall_height = 512;
        MapInfo.width = c.width;
        data_test::error_lines();
        EXPECT_EQ(Init_3D_engine_for_lab(), +c.ok) << c.exponent << " " << c.width << " " << c.depth;
        const std::vector<std::string> errors = data_test::error_lines();
        if (c.ok) {
            EXPECT_TRUE(errors.empty());
            EXPECT_EQ(std::memcmp(+Engine_3D_map.side_shades, +c.shades, sizeof c.shades), 0) << c.side;
            EXPECT_EQ(+Engine_3D_map.square_size, 512);
            EXPECT_EQ(+Engine_3D_map.camera.height, 165);
            EXPECT_EQ(+Engine_3D_params.ready, 1);
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].substr(0, c.error.size()), c.error);
        }
    }
    // The 3DM table in ascending code order, ended by 0.
    for (int i = 1; i < MAP3D_ERROR_ENTRIES; i++) EXPECT_LT(+Map3D_error_table[i - 1].code, +Map3D_error_table[i].code);
    EXPECT_EQ(+Map3D_error_table[MAP3D_ERROR_ENTRIES].code, 0);
    // A drawing that fails ends the run.
    R3D_Exit();
    Quit_flag = Exit_reason = 0;
    Draw_3D_map_view();
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_reason, 1);
    EXPECT_EQ(data_test::error_lines().size(), 1u);
    MEM_FreeMemory(Lab_shade_tables_handle);
    Lab_shade_tables_handle = 0;
    R3D_Exit();
    OPM_Del(Game_ToGame(&View_3D_OPM));
    OPM_Del(Game_ToGame(&Screen_OPM));
}

// ---- Picking ---------------------------------------------------------------------------------

TEST_F(Map3D, PickClassesByReachAndSight) {
    world({"..........", "..........", "..........", "..........", "..#.......", "..........", "..........",
           "..........", "..........", ".........."});
    MapInfo.sound_square_size = kSize;
    GameState.x = 2;
    GameState.y = 7;
    NpcSlot& s = NpcSlots[4];
    s.present = 1;
    s.kind = NPC_KIND_PERSON;
    struct Case {
        uint16_t x, y, modes, first_block;
        uint8_t kind;
        uint16_t reach;
        uint32_t distance;
    };
    const Case cases[] = {
        {2, 5, 1u << 2, 0, 1, 1, 1024},        // touch two squares away, nothing between
        {2, 3, 1u << 2, 0, 1, 1, 2048},        // four squares: just within the touch reach
        {2, 2, 1u << 2, 0, 1, 4, 2560},        // five: too far
        {4, 7, 1u << 2, 0, 1, 1, 1024},
        {2, 2, 1u << 1, 0, 1, 1, 2560},        // examine within 4096
        {2, 7, 1u << 12, 0, 1, 1, 0},          // take on the party's square
        {3, 8, 1u << 4, 0, 1, 1, 512},         // a diagonal neighbour is one square
        {2, 7, 0, 0xFFFF, 1, 1, 0},            // a person without events: speak
        {9, 7, 0, 0xFFFF, 1, 3, 3584},         // ... too far
        {9, 7, 0, 0xFFFF, 2, 0, 3584},         // a monster without events: nothing
        {5, 7, 1u << 3 | 1u << 2, 0, 1, 1, 1536},
        {9, 7, 1u << 3 | 1u << 2, 0, 1, 3, 3584},  // too far to talk: touch is not rated
    };
    for (const Case& c : cases) {
        s.x = c.x;
        s.y = c.y;
        s.trigger_mask = c.modes;
        s.first_block = c.first_block;
        s.kind = c.kind;
        Pick_probe_3D = PickProbe{PICK_MARKER_COLOUR, 0, 10, 10, 2, 5, 1, 1};
        EXPECT_EQ(Evaluate_3D_pick(), +c.distance) << c.x << "," << c.y;
        EXPECT_EQ(+MapPopupTarget.reach_state, +c.reach) << c.x << "," << c.y;
        EXPECT_EQ(+MapPopupTarget.x, +c.x);
        EXPECT_EQ(+MapPopupTarget.npc_slot, +c.kind == 2 ? 0xFFFF : 4);
    }
    // Behind the wall at (3, 5): within the touch reach but hidden.
    s.kind = NPC_KIND_PERSON;
    s.first_block = 0;
    s.trigger_mask = 1u << 2;
    GameState.x = 3;
    for (uint16_t y : {3, 4}) {
        s.x = 3;
        s.y = y;
        Evaluate_3D_pick();
        EXPECT_EQ(+MapPopupTarget.reach_state, 5) << y;
    }
    DebugSwitch = 1;
    Evaluate_3D_pick();
    EXPECT_EQ(+MapPopupTarget.reach_state, 1) << "debug mode sees through";
    DebugSwitch = 0;
    // Examine reaches 8 squares (4096) but not 9 (4608).
    s.trigger_mask = 1u << 1;
    GameState.x = 1;
    GameState.y = 1;
    s.y = 1;
    s.x = 9;
    Evaluate_3D_pick();
    EXPECT_EQ(+MapPopupTarget.reach_state, 1);
    s.x = 10;
    Evaluate_3D_pick();
    EXPECT_EQ(+MapPopupTarget.reach_state, 2);
    DebugSwitch = 1;
    Evaluate_3D_pick();
    EXPECT_EQ(+MapPopupTarget.reach_state, 1) << "debug mode passes every distance";
    DebugSwitch = 0;
    // A stale NPC number outside 1-96 names nothing.
    for (uint8_t n : {0, 97, 255}) {
        Pick_probe_3D.entry = n;
        Evaluate_3D_pick();
        EXPECT_EQ(+MapPopupTarget.npc_slot, 0xFFFF) << int(n);
        EXPECT_EQ(+MapPopupTarget.reach_state, 0);
        EXPECT_EQ(+MapPopupTarget.x, 1);
    }
    s.present = 0;
}


// The status line's Set value calls (the texts' addresses, 0 cleared).
std::vector<uint32_t> g_status_values;
uint32_t record_status(uint32_t, uint32_t data, uint32_t) {
    g_status_values.push_back(data);
    return 0;
}

// While the right button is held each step shows pointer 23 for class 0 and
// 22 for the others, and puts texts 596-599 for classes 2-5 in the status
// line (classes 0 and 1 clear it). A release before the first step ends the
// module with the result of its start, whatever the probe holds then.
TEST_F(Map3D, PickStepsPointersStatusTextsAndAnEarlyRelease) {
    world({"..........", "..........", "..........", "..........", "..#.......", "..........", "..........",
           "..........", "..........", ".........."});
    MapInfo.sound_square_size = kSize;
    R3D_Exit();  // the probe is refused: its result bytes stay as set here
    static UiMethodEntry methods[2] = {{UI_SET_VALUE, Game_RoutineId(&record_status)}, {0, 0}};
    static UiClass status_class{0, 26, 0};
    status_class.methods = Game_ToGame(methods);
    Status_line_object = Add_object(0, Game_ToGame(&status_class), 0, 0, 239, 1, 1);
    ASSERT_NE(Status_line_object, 0);
    uint32_t saved_texts[4];
    for (int k = 0; k < 4; k++) {
        saved_texts[k] = SystemTextTable[596 + k];
        SystemTextTable[596 + k] = 0x10000u + 596 + k;
    }
    UI_ResetServiceCounters();
    NpcSlot& s = NpcSlots[4];
    s.present = 1;
    s.kind = NPC_KIND_PERSON;
    struct Case {
        uint16_t party_x, party_y, x, y, modes, first_block;
        uint8_t hit_type;
        uint16_t reach, pointer;
        uint32_t text;
    };
    const Case cases[] = {
        {2, 7, 2, 7, 0, 0, 0, 0, 23, 0},                      // nothing under the pointer
        {2, 7, 2, 5, 1u << 2, 0, 2, 1, 22, 0},                // a touch in reach
        {1, 1, 10, 1, 1u << 1, 0, 2, 2, 22, 0x10000u + 596},  // examine 9 squares away
        {2, 7, 9, 7, 0, 0xFFFF, 2, 3, 22, 0x10000u + 597},    // speak too far
        {2, 7, 2, 2, 1u << 2, 0, 2, 4, 22, 0x10000u + 598},   // touch too far
        {3, 7, 3, 4, 1u << 2, 0, 2, 5, 22, 0x10000u + 599},   // touch behind the wall
    };
    const uint16_t depth = Module_depth;
    ModuleRecord pick = Pick_module_3D;
    pick.frame = 0;  // no drawing: the probe keeps its bytes
    Module_stack[depth + 1] = pick;
    Module_depth = depth + 1;
    Mouse_state.buttons = UI_BUTTON_RIGHT_HELD;
    for (const Case& c : cases) {
        GameState.x = c.party_x;
        GameState.y = c.party_y;
        s.x = c.x;
        s.y = c.y;
        s.trigger_mask = c.modes;
        s.first_block = c.first_block;
        Pick_probe_3D = PickProbe{PICK_MARKER_COLOUR, 0, 10, 10, c.hit_type, 5, uint8_t(c.x), uint8_t(c.y)};
        g_status_values.clear();
        Update_3D_pick(Module_depth);
        EXPECT_EQ(Module_depth, depth + 1) << "held: the module stays";
        EXPECT_EQ(+MapPopupTarget.reach_state, +c.reach) << c.x << "," << c.y;
        EXPECT_EQ(+UI_service_counters.shown_pointer, Mouse_pointer_address(+c.pointer)) << c.x << "," << c.y;
        EXPECT_EQ(g_status_values, std::vector<uint32_t>{+c.text}) << c.x << "," << c.y;
    }
    // The start rates a touch in reach and pushes pointer 22; released before
    // the first step, the module ends and keeps that result though the probe
    // now names nothing.
    UI_ResetServiceCounters();
    GameState.x = 2;
    GameState.y = 7;
    s.x = 2;
    s.y = 5;
    s.trigger_mask = 1u << 2;
    s.first_block = 0;
    Pick_probe_3D = PickProbe{PICK_MARKER_COLOUR, 0, 10, 10, 2, 5, 2, 5};
    Start_3D_pick(Module_depth);
    data_test::error_lines();  // the drawing without an engine is refused
    Quit_flag = Exit_reason = 0;
    EXPECT_EQ(+MapPopupTarget.reach_state, 1);
    EXPECT_EQ(+UI_service_counters.shown_pointer, Mouse_pointer_address(22));
    EXPECT_EQ(+UI_service_counters.pointer_depth, 1u);
    Pick_probe_3D.hit_type = 0;
    Mouse_state.buttons = 0;
    g_status_values.clear();
    Update_3D_pick(Module_depth);
    EXPECT_EQ(Module_depth, depth);
    EXPECT_EQ(+UI_service_counters.pointer_depth, 0u) << "the end pops the pointer";
    EXPECT_EQ(+MapPopupTarget.reach_state, 1);
    EXPECT_EQ(+MapPopupTarget.x, 2);
    EXPECT_EQ(+MapPopupTarget.y, 5);
    EXPECT_EQ(+MapPopupTarget.npc_slot, 4);
    EXPECT_TRUE(g_status_values.empty());
    for (int k = 0; k < 4; k++) SystemTextTable[596 + k] = saved_texts[k];
    Delete_object(Status_line_object);
    Status_line_object = 0;
    s.present = 0;
}

}  // namespace
