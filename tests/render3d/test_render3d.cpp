// The 3D engine core: integer maths, the set-up calls and the draw entry,
// the draw list and its builders, the span pass and the background.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/gamemem.h"
#include "render3d/draw_list.h"
#include "render3d/engine3d.h"
#include "render3d/floor_square.h"
#include "render3d/polygon.h"
#include "render3d/output3d.h"
#include "src/map/lab_data.h"
#include "src/map/npc_3d.h"
#include "render3d/scene_fixture.h"
#include "src/data_fixture.h"
#include "support/sha256.h"
#include "demo_data.h"
#include "src/data_loaders.h"
#include "zk/opm.h"

// Allocations counted through the linker's symbol wrapping (see
// tests/CMakeLists.txt): the host heap, the game heap and the memory manager.
uint64_t g_allocations = 0;
extern "C" {
void* __real_malloc(size_t n);
void* __wrap_malloc(size_t n) {
    g_allocations++;
    return __real_malloc(n);
}
void* __real__Z10x86_mallocm(size_t n);
void* __wrap__Z10x86_mallocm(size_t n) {
    g_allocations++;
    return __real__Z10x86_mallocm(n);
}
uint32_t __real__Z12MEM_Allocatejjj(uint32_t size, uint32_t user, uint32_t type);
uint32_t __wrap__Z12MEM_Allocatejjj(uint32_t size, uint32_t user, uint32_t type) {
    g_allocations++;
    return __real__Z12MEM_Allocatejjj(size, user, type);
}
}

namespace {

// ---- Maths -------------------------------------------------------------------

TEST(R3DMaths, SineAndCosineEdgeCases) {
    struct Case {
        int32_t value, expected;
    };
    const Case cases[] = {
        {R3D_Sin(0), 0},         {R3D_Sin(4096), 16384},  {R3D_Sin(8192), 0},   {R3D_Sin(12288), -16384},
        {R3D_Cos(0), 16384},     {R3D_Sin(1), 6},         {R3D_Sin(8193), -7},  {R3D_Sin(16383), 0},
        {R3D_Sin(4097), 16384},  {R3D_Cos(4096), 0},      {R3D_Sin(2), 13},     {R3D_Sin(6), 38},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].value, cases[i].expected) << "case " << i;
    for (uint32_t x = 0; x < 65536; x++) {
        ASSERT_EQ(R3D_Sin(uint16_t(x + 16384)), R3D_Sin(uint16_t(x))) << x;
        ASSERT_EQ(R3D_Cos(uint16_t(x)), R3D_Sin(uint16_t(x + 4096))) << x;
        ASSERT_LE(std::abs(R3D_Sin(uint16_t(x))), 16384);
    }
}

TEST(R3DMaths, TableMatchesAnIndependentComputation) {
    for (int i = 0; i <= 2048; i++) {
        const long expected = std::lround(16384.0 * std::sin(i * M_PI / 4096.0));
        ASSERT_EQ(R3D_SineTable[i], expected) << i;
        // Even angles read the table straight, with the sign of the half turn.
        ASSERT_EQ(R3D_Sin(uint16_t(2 * i)), expected);
        ASSERT_EQ(R3D_Sin(uint16_t(8192 + 2 * i)), i == 0 ? 0 : -expected);
    }
}

TEST(R3DMaths, MulDivRoundsHalvesAwayFromZero) {
    struct Case {
        int32_t a, b, c, expected;
    };
    const Case cases[] = {
        {5, 1, 2, 3},     {-5, 1, 2, -3},   {4, 1, 3, 1},        {7, 3, 2, 11},      {123, 456, 0, 0},
        {5, 1, -2, -3},   {-5, 1, -2, 3},   {-3, 1, -3, 1},      {226, 111, 100, 251}, {256, 360, 208, 443},
        {251, 192, 112, 430},
        {1 << 30, 8, 4, int32_t(0x80000000u)},  // beyond 32 bits: the low 32 bits
        {2000000000, 2000000000, 2000000000, 2000000000},  // the 64-bit product survives
    };
    for (const Case& c : cases) EXPECT_EQ(R3D_MulDiv(c.a, c.b, c.c), c.expected) << c.a << " " << c.b << " " << c.c;
}

TEST(R3DMaths, MoveWordsKeepsTheSourceOfAnOverlap) {
    static uint16_t words[6];
    const uint16_t start[6] = {1, 2, 3, 4, 5, 6};
    std::memcpy(words, start, sizeof words);
    R3D_MoveWords(Game_ToGame(&words[0]), Game_ToGame(&words[1]), 3);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 6), (std::vector<uint16_t>{1, 1, 2, 3, 5, 6}));
    std::memcpy(words, start, sizeof words);
    R3D_MoveWords(Game_ToGame(&words[2]), Game_ToGame(&words[1]), 3);
    EXPECT_EQ(std::vector<uint16_t>(words, words + 6), (std::vector<uint16_t>{1, 3, 4, 5, 5, 6}));
    R3D_MoveWords(Game_ToGame(&words[2]), Game_ToGame(&words[0]), 0);
    EXPECT_EQ(words[0], 1);
}

// ---- The engine interface ------------------------------------------------------

// Everything the engine keeps, to see that a refused call changes nothing.
struct EngineSnapshot {
    Engine3DParams params;
    Engine3DMap map;
    ViewGeometry3D view;
    Frame3D frame;
    bool operator==(const EngineSnapshot& o) const { return std::memcmp(this, &o, sizeof *this) == 0; }
};
EngineSnapshot snapshot() {
    EngineSnapshot s;
    std::memset(&s, 0, sizeof s);  // the padding between the records too: compared bytewise
    std::memcpy(&s.params, &Engine_3D_params, sizeof s.params);
    std::memcpy(&s.map, &Engine_3D_map, sizeof s.map);
    std::memcpy(&s.view, &View_3D, sizeof s.view);
    std::memcpy(&s.frame, &R3D_frame, sizeof s.frame);
    return s;
}

alignas(8) uint8_t g_pixels[640 * 400];
alignas(8) uint8_t g_shade_tables[64 * 256];
alignas(8) uint8_t g_tables[8192];  // also the 50 x 50 squares of the engine's map
alignas(8) OPM g_opm;

// Every engine record back to its start.
void reset_engine() {
    Engine_3D_params = {};
    Engine_3D_map = {};
    View_3D = {};
    R3D_frame = {};
    R3D_work = {};
    Game_UseEnhanced3DEngine = 0;
    R3D_ResetDrawList();
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        reset_engine();
        make_target(360, 192);
        Engine3DMap& m = Engine_3D_map;
        m.square_size = 512;
        m.wall_height = 512;
        m.shade_tables = Game_ToGame(g_shade_tables);
        m.object_groups = m.floors = m.objects = m.walls = Game_ToGame(g_tables);
        m.map_squares = Game_ToGame(g_tables);
        m.target = Game_ToGame(&g_opm);
        m.camera.height = 165;
    }
    void make_target(int w, int h) { ASSERT_EQ(OPM_New(w, h, 1, Game_ToGame(&g_opm), Game_ToGame(g_pixels)), 1); }
    // The 3D map module's set-up sequence for a 360 x 192 view.
    void set_up() {
        ASSERT_EQ(R3D_SetViewSize(360, 192), 0);
        ASSERT_EQ(R3D_SetAspectRatio(111), 0);
        ASSERT_EQ(R3D_SetMapScale(9, 512), 0);
        ASSERT_EQ(R3D_SetMap(50, 50, 512), 0);
        ASSERT_EQ(R3D_SetShadeTables(Game_ToGame(g_shade_tables)), 0);
        ASSERT_EQ(R3D_Init(), 0);
        ASSERT_EQ(R3D_SetViewDepth(12), 0);
    }
};

TEST_F(Engine, SetUpCallsAcceptTheirRangesAndRefuseWithoutChange) {
    set_up();
    struct Case {
        const char* call;
        uint16_t (*run)();
        uint16_t status;
    };
    const Case cases[] = {
        {"view 640x400", [] { return R3D_SetViewSize(640, 400); }, 0},
        {"view 50x40", [] { return R3D_SetViewSize(50, 40); }, 0},
        {"view 641x400", [] { return R3D_SetViewSize(641, 400); }, R3D_ERR_WINDOW_SIZE},
        {"view 49x40", [] { return R3D_SetViewSize(49, 40); }, R3D_ERR_WINDOW_SIZE},
        {"view 50x39", [] { return R3D_SetViewSize(50, 39); }, R3D_ERR_WINDOW_SIZE},
        {"view 50x401", [] { return R3D_SetViewSize(50, 401); }, R3D_ERR_WINDOW_SIZE},
        {"map 3x50", [] { return R3D_SetMap(3, 50, 512); }, R3D_ERR_MAP_SIZE},
        {"map 101x50", [] { return R3D_SetMap(101, 50, 512); }, R3D_ERR_MAP_SIZE},
        {"map 50x101", [] { return R3D_SetMap(50, 101, 512); }, R3D_ERR_MAP_SIZE},
        {"map 50x0", [] { return R3D_SetMap(50, 0, 512); }, 0},
        {"wall 49", [] { return R3D_SetMap(50, 50, 49); }, R3D_ERR_WALL_HEIGHT},
        {"wall 10000", [] { return R3D_SetMap(50, 50, 10000); }, R3D_ERR_WALL_HEIGHT},
        {"wall 9999", [] { return R3D_SetMap(50, 50, 9999); }, 0},
        {"aspect 49", [] { return R3D_SetAspectRatio(49); }, R3D_ERR_ASPECT_RATIO},
        {"aspect 151", [] { return R3D_SetAspectRatio(151); }, R3D_ERR_ASPECT_RATIO},
        {"aspect 50", [] { return R3D_SetAspectRatio(50); }, 0},
        {"aspect 150", [] { return R3D_SetAspectRatio(150); }, 0},
        {"depth 4", [] { return R3D_SetViewDepth(4); }, R3D_ERR_VIEW_DEPTH},
        {"depth 41", [] { return R3D_SetViewDepth(41); }, R3D_ERR_VIEW_DEPTH},
        {"depth 5", [] { return R3D_SetViewDepth(5); }, 0},
        {"depth 40", [] { return R3D_SetViewDepth(40); }, 0},
        {"scale 15", [] { return R3D_SetMapScale(15, 512); }, R3D_ERR_SQUARE_SIZE},
        {"scale 14", [] { return R3D_SetMapScale(14, 512); }, 0},
        {"init while ready", [] { return R3D_Init(); }, 0},
        {"pick point 0", [] { return R3D_SetPickPoint(0); }, R3D_ERR_INTERFACE},
    };
    for (const Case& c : cases) {
        const EngineSnapshot before = snapshot();
        EXPECT_EQ(c.run(), c.status) << c.call;
        if (c.status || std::strcmp(c.call, "init while ready") == 0) {
            EXPECT_TRUE(snapshot() == before) << c.call << " changed the engine";
        }
    }
}

TEST_F(Engine, CallsThatStoreBeforeFailing) {
    // A missing target: the size is stored, nothing is computed.
    Engine_3D_map.target = 0;
    EXPECT_EQ(R3D_SetViewSize(300, 200), R3D_ERR_INTERFACE);
    EXPECT_EQ(+Engine_3D_params.view_width, 300u);
    EXPECT_EQ(+Engine_3D_params.view_height, 200u);
    EXPECT_EQ(+Engine_3D_params.proj_x, 0u);
    EXPECT_EQ(+View_3D.right, 0);
    // A square size below 128: the map size and the wall height are stored.
    Engine_3D_map.square_size = 64;
    EXPECT_EQ(R3D_SetMap(20, 30, 600), R3D_ERR_SQUARE_SIZE);
    EXPECT_EQ(+Engine_3D_params.map_width, 20u);
    EXPECT_EQ(+Engine_3D_params.map_height, 30u);
    EXPECT_EQ(+Engine_3D_map.wall_height, 600);
    EXPECT_EQ(+Engine_3D_params.ceiling_offset, 0u);
    // Shade tables 0 clears the flag.
    EXPECT_EQ(R3D_SetShadeTables(Game_ToGame(g_shade_tables)), 0);
    EXPECT_EQ(+Engine_3D_params.shade_tables_set, 1);
    EXPECT_EQ(R3D_SetShadeTables(0), R3D_ERR_INTERFACE);
    EXPECT_EQ(+Engine_3D_params.shade_tables_set, 0);
}

TEST_F(Engine, InitRefusesSquareSizesAndMapSizes) {
    struct Case {
        uint16_t square_size, map_width;
        uint16_t status;
    };
    const Case cases[] = {{768, 50, R3D_ERR_SQUARE_SIZE}, {64, 50, R3D_ERR_SQUARE_SIZE},
                          {2048, 50, R3D_ERR_SQUARE_SIZE}, {512, 101, R3D_ERR_MAP_SIZE}, {512, 100, 0}};
    for (const Case& c : cases) {
        SetUp();
        ASSERT_EQ(R3D_SetViewSize(360, 192), 0);
        Engine_3D_params.aspect_ratio = 111;
        Engine_3D_params.map_width = c.map_width;
        Engine_3D_map.square_size = c.square_size;
        EXPECT_EQ(R3D_Init(), c.status) << c.square_size << " " << c.map_width;
        EXPECT_EQ(+Engine_3D_params.ready, c.status ? 0 : 1);
    }
    SetUp();
    Engine_3D_params.view_width = 360;
    Engine_3D_params.view_height = 192;
    Engine_3D_map.shade_tables = 0;
    EXPECT_EQ(R3D_Init(), R3D_ERR_INTERFACE);
}

TEST_F(Engine, ProjectionFactorsAndRowLengthClip) {
    set_up();
    EXPECT_EQ(+Engine_3D_params.proj_x, 443u);
    EXPECT_EQ(+Engine_3D_params.proj_y, 430u);
    EXPECT_EQ(+View_3D.left, -180);
    EXPECT_EQ(+View_3D.right, 179);
    EXPECT_EQ(+Engine_3D_params.field_of_view, 2011);
    // depth 12: 12 * ((179 * 5) >> 2) / 443 = 6
    EXPECT_EQ(+Engine_3D_params.view_half_width, 6u);
    EXPECT_EQ(+Engine_3D_params.ceiling_offset, 1024u);
    EXPECT_EQ(+Engine_3D_params.square_size, 1024u);
    EXPECT_EQ(+Engine_3D_params.square_shift, 10u);

    SetUp();
    make_target(320, 192);
    ASSERT_EQ(R3D_SetAspectRatio(111), 0);
    ASSERT_EQ(R3D_SetViewSize(360, 192), 0);
    EXPECT_EQ(+View_3D.left, -160);
    EXPECT_EQ(+View_3D.right, 159);
    EXPECT_EQ(+Engine_3D_params.view_width, 320u);
    EXPECT_EQ(+Engine_3D_params.proj_x, 443u);  // from the asked width
    EXPECT_EQ(+Engine_3D_params.cached_look_offset, 0x7FFF);
    EXPECT_EQ(+Engine_3D_params.horizon_flag, 1);
}

TEST_F(Engine, ARefusedViewSizeLeavesZeroFactorsThatDivideToZero) {
    // The set-up goes on after a refused size: px and the clip bounds are 0.
    EXPECT_EQ(R3D_SetViewSize(700, 192), R3D_ERR_WINDOW_SIZE);
    EXPECT_EQ(R3D_SetAspectRatio(111), 0);
    EXPECT_EQ(+Engine_3D_params.proj_x, 0u);
    EXPECT_EQ(R3D_SetViewDepth(12), 0);
    EXPECT_EQ(+Engine_3D_params.view_half_width, 0u);
    EXPECT_EQ(+R3D_frame.ceiling_near, 0);
    EXPECT_EQ(+R3D_frame.floor_near, 0);
}

TEST_F(Engine, DrawViewKeepsTheHorizonAndTheCameraHeightInside) {
    EXPECT_EQ(R3D_DrawView(), R3D_ERR_NOT_INITIALIZED);
    EXPECT_EQ(R3D_SetPickPoint(Game_ToGame(g_tables)), R3D_ERR_NOT_INITIALIZED);
    set_up();
    Engine_3D_params.shade_tables_set = 0;
    EXPECT_EQ(R3D_DrawView(), R3D_ERR_SHADE_TABLE);
    Engine_3D_params.shade_tables_set = 1;
    struct Case {
        int16_t look;
        uint16_t height;
        int16_t look_drawn;
        uint16_t height_drawn;
    };
    const Case cases[] = {{120, 600, 93, 496}, {-100, 10, -94, 16}, {0, 165, 0, 165}, {93, 496, 93, 496}};
    int painted = 0;
    for (const Case& c : cases) {
        Engine_3D_map.camera.look_offset = c.look;
        Engine_3D_map.camera.height = c.height;
        g_pixels[0] = 0xEE;
        ASSERT_EQ(R3D_DrawView(), 0);
        painted += g_pixels[0] != 0xEE;  // the scene's background
        EXPECT_EQ(+Engine_3D_map.camera.look_offset, c.look_drawn) << c.look;
        EXPECT_EQ(+Engine_3D_params.cached_look_offset, uint16_t(c.look_drawn));
        EXPECT_EQ(+View_3D.horizon_row, 96 + c.look_drawn);
        EXPECT_EQ(+View_3D.top, -(96 + c.look_drawn));
        EXPECT_EQ(+View_3D.bottom, 192 - (96 + c.look_drawn) - 1);
        EXPECT_EQ(+Engine_3D_map.camera.height, c.height_drawn) << c.height;
        EXPECT_EQ(+R3D_frame.eye_height, 2 * c.height_drawn);
    }
    EXPECT_EQ(painted, 4);
    // Unchanged look offset, horizon flag clear: the horizon is not recomputed.
    View_3D.horizon_row = 5;
    ASSERT_EQ(R3D_DrawView(), 0);
    EXPECT_EQ(+View_3D.horizon_row, 5);
    // With the standard floor and ceiling the ceiling distance is positive.
    EXPECT_GT(+R3D_frame.ceiling_near, 0);
    EXPECT_GT(+R3D_frame.floor_near, 0);
}

TEST_F(Engine, CameraInEngineUnits) {
    set_up();
    struct Case {
        int32_t x;
        uint16_t fraction;
        int32_t engine;
    };
    // 100,000 lies beyond 65,536: its high bits are kept.
    const Case cases[] = {{10, 0x8000, 21}, {40000, 0, 80001}, {100000, 0, 200003}, {0, 0xFFFF, 1}, {512, 0, 1024}};
    // The enhanced renderer draws into an overlay at the basic output.
    static uint8_t* overlay = static_cast<uint8_t*>(x86_malloc(307200));
    static uint8_t viewpart[69120];
    Game_OverlayDraw = _overlay_info_{0, overlay, viewpart, 0, 0, 0, 0, 0, 0, 0, 0};
    Game_AdvancedScaling = 0;
    Render_Width = 720;
    Render_Height = 480;
    size_t painted = 0;
    for (int enhanced = 0; enhanced <= 1; enhanced++) {
        Game_UseEnhanced3DEngine = enhanced;
        for (const Case& c : cases) {
            g_pixels[0] = 0xEE;
            Engine_3D_map.camera.x = c.x;
            Engine_3D_map.camera.x_fraction = c.fraction;
            Engine_3D_map.camera.z = c.x;
            Engine_3D_map.camera.z_fraction = c.fraction;
            ASSERT_EQ(R3D_DrawView(), 0);
            EXPECT_EQ(+R3D_frame.camera_x, c.engine) << c.x << " enhanced " << enhanced;
            EXPECT_EQ(+R3D_frame.camera_z, c.engine) << c.x << " enhanced " << enhanced;
            painted += g_pixels[0] != 0xEE;
        }
    }
    // Both renderers paint the game's view (the enhanced one its copy).
    EXPECT_EQ(painted, 2 * std::size(cases));
    EXPECT_EQ(Game_OverlayDraw.state, 1);
    Game_OverlayDraw = _overlay_info_{};
}

TEST_F(Engine, AFirstFrameFacingNorthHasItsRotationTerms) {
    set_up();
    Engine_3D_map.camera.angle = 0;
    ASSERT_EQ(R3D_DrawView(), 0);
    EXPECT_EQ(+R3D_frame.sin, 0);
    EXPECT_EQ(+R3D_frame.cos, 16384);
}

TEST_F(Engine, DispatchChecksInOrderAndMarksTheTarget) {
    set_up();
    struct Case {
        const char* what;
        void* field;  // a packed u32 of the map record
        uint16_t status;
    };
    static uint32_t none;
    Engine3DMap& m = Engine_3D_map;
    const Case cases[] = {{"groups", &m.object_groups, R3D_ERR_INTERFACE}, {"floors", &m.floors, R3D_ERR_INTERFACE},
                          {"objects", &m.objects, R3D_ERR_INTERFACE},      {"walls", &m.walls, R3D_ERR_INTERFACE},
                          {"squares", &m.map_squares, R3D_ERR_MAP_POINTER}, {"shades", &m.shade_tables, R3D_ERR_INTERFACE},
                          {"target", &m.target, R3D_ERR_INTERFACE},        {"nothing", &none, 0}};
    for (const Case& c : cases) {
        uint32_t kept;
        const uint32_t zero = 0;
        std::memcpy(&kept, c.field, 4);
        std::memcpy(c.field, &zero, 4);
        g_opm.flags &= ~OPM_FLAG_CHANGED;
        Engine_3D_map.camera.angle = 4096u << 16;
        EXPECT_EQ(R3D_DrawView(), c.status) << c.what;
        EXPECT_EQ(+R3D_frame.sin, 16384) << c.what;  // the camera terms come first
        EXPECT_EQ((g_opm.flags & OPM_FLAG_CHANGED) != 0, c.status == 0) << c.what;
        std::memcpy(c.field, &kept, 4);
        Engine_3D_map.camera.angle = 0;
        ASSERT_EQ(R3D_DrawView(), 0);
    }
    // A squares check after a lab-table check: both missing gives 0xF00C.
    m.walls = 0;
    m.map_squares = 0;
    EXPECT_EQ(R3D_DrawView(), R3D_ERR_INTERFACE);
}

TEST_F(Engine, PickProbeIsClearedAtTheFrameStart) {
    set_up();
    alignas(4) static PickProbe probe;
    probe = PickProbe{7, 0, 360, 10, 3, 4, 5, 6};
    EXPECT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), R3D_ERR_WINDOW_SIZE);
    probe.x = 359;
    probe.y = 192;
    EXPECT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), R3D_ERR_WINDOW_SIZE);
    probe.y = 191;
    ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
    ASSERT_EQ(R3D_DrawView(), 0);
    EXPECT_EQ(+probe.hit_type, 0);
    EXPECT_EQ(+probe.entry, 0);
    EXPECT_EQ(+probe.column, 0);
    EXPECT_EQ(+probe.row, 0);
    EXPECT_EQ(+probe.marker_colour, 7);
    EXPECT_EQ(R3D_Exit(), 0);
    EXPECT_EQ(R3D_DrawView(), R3D_ERR_NOT_INITIALIZED);
}

// ---- The draw list ---------------------------------------------------------------

alignas(8) LabObjectGroup g_groups[3];
alignas(8) LabObject g_objects[4];

class DrawList : public ::testing::Test {
protected:
    void SetUp() override {
        reset_engine();
        Engine3DParams& p = Engine_3D_params;
        p.proj_x = 443;
        p.proj_y = 430;
        p.map_shift = 1;
        p.ceiling_offset = 1024;
        p.square_size = 1024;
        p.square_shift = 10;
        View_3D = ViewGeometry3D{180, 96, -180, 179, -96, 95, 192, 360};
        R3D_frame.camera_height = 330;
        R3D_frame.cos = 16384;
        std::memset(g_groups, 0, sizeof g_groups);
        std::memset(g_objects, 0, sizeof g_objects);
        Engine_3D_map.object_groups = Game_ToGame(g_groups);
        Engine_3D_map.object_group_count = 3;
        Engine_3D_map.objects = Game_ToGame(g_objects);
        Engine_3D_map.object_count = 4;
    }
    static void insert(int32_t depth, uint16_t number) {
        R3D_work.depth = depth;
        R3D_work.number = number;
        R3D_InsertElement();
    }
    static std::vector<uint16_t> numbers() {
        std::vector<uint16_t> out;
        for (int32_t i = 0; i < R3D_key_count; i++) out.push_back(R3D_KeyElement(i)->number);
        return out;
    }
    // A wall face from (x1, z1) to (x2, z2).
    static int wall(int32_t x1, int32_t z1, int32_t x2, int32_t z2, uint8_t solid) {
        R3D_work = {};
        R3D_work.kind = 3;
        R3D_work.solid = solid;
        R3D_work.x1 = x1;
        R3D_work.z1 = z1;
        R3D_work.x2 = x2;
        R3D_work.z2 = z2;
        R3D_work.top = 1024;
        return R3D_TestWall();
    }
};

TEST_F(DrawList, EqualDepthsGoNewestFirstAndUnsetFieldsCarryOver) {
    insert(5, 1);
    insert(5, 2);
    R3D_work.shade = 77;
    insert(5, 3);
    insert(2, 4);
    insert(9, 5);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{4, 3, 2, 1, 5}));
    EXPECT_EQ(+R3D_pool.next, 5);
    // The element built after the one with shade 77 kept it.
    EXPECT_EQ(+R3D_KeyElement(0)->shade, 77);
    EXPECT_EQ(+R3D_KeyElement(2)->shade, 0);
}

TEST_F(DrawList, AFullListEvictsItsFarthestOnlyForANearerElement) {
    for (int d = 1; d <= 500; d++) insert(d, uint16_t(d));
    ASSERT_EQ(R3D_key_count, 500);
    const uint32_t farthest = R3D_keys[499].element;
    insert(500, 9000);  // equal to the farthest: dropped
    EXPECT_EQ(R3D_key_count, 500);
    EXPECT_EQ(+R3D_KeyElement(499)->number, 500);
    insert(10, 9001);  // nearer: takes the farthest's storage, before the equal depth
    EXPECT_EQ(R3D_key_count, 500);
    EXPECT_EQ(+R3D_pool.next, 500);
    EXPECT_EQ(R3D_keys[9].element, farthest);
    EXPECT_EQ(+R3D_KeyElement(9)->number, 9001);
    EXPECT_EQ(+R3D_KeyElement(10)->number, 10);
    EXPECT_EQ(+R3D_KeyElement(499)->number, 499);
    for (int i = 1; i < 500; i++) ASSERT_LE(R3D_keys[i - 1].depth, R3D_keys[i].depth);
}

TEST_F(DrawList, WallFaces) {
    // Seen from behind: a solid wall is dropped, a see-through one swaps its ends.
    EXPECT_EQ(wall(200, 1000, -200, 1000, 1), 0);
    EXPECT_EQ(wall(200, 1000, -200, 1000, 0), 1);
    EXPECT_EQ(+R3D_work.x1, -200);
    EXPECT_EQ(+R3D_work.x2, 200);
    EXPECT_EQ(+R3D_work.sx1, -88);  // -200 * 443 / 1000
    EXPECT_EQ(+R3D_work.sx2, 88);
    EXPECT_EQ(+R3D_work.visible, 1);
    // One end at z 40, the other at 400, both inside: no near clipping.
    ASSERT_EQ(wall(-10, 40, 10, 400, 1), 1);
    EXPECT_EQ(+R3D_work.clip, 0);
    EXPECT_EQ(+R3D_work.sx1, -110);     // -4430 / 40
    EXPECT_EQ(+R3D_work.top1, -7460);   // 430 * (330 - 1024) / 40
    EXPECT_EQ(+R3D_work.bottom1, 3547); // 430 * 330 / 40
    EXPECT_EQ(+R3D_work.sx2, 11);
    EXPECT_EQ(+R3D_work.depth, 400);    // solid: the farther end
    ASSERT_EQ(wall(-10, 40, 10, 400, 0), 1);
    EXPECT_EQ(+R3D_work.depth, 220);    // see-through: the mean
    // Both ends nearer than the near plane, or both beyond one edge: dropped.
    EXPECT_EQ(wall(-10, 79, 10, 79, 1), 0);
    EXPECT_EQ(wall(-3000, 1000, -2500, 1000, 1), 0);
    EXPECT_EQ(wall(2500, 1000, 3000, 1000, 1), 0);
}

TEST_F(DrawList, ClippedEndsTakeTheEdgeColumnUnlessTheNearPlaneMovesThem) {
    ASSERT_EQ(wall(-2000, 1000, 100, 1000, 1), 1);
    EXPECT_EQ(+R3D_work.clip, 1);
    EXPECT_EQ(+R3D_work.sx1, -180);
    EXPECT_EQ(+R3D_work.sx2, 44);
    EXPECT_EQ(+R3D_work.x1, -2000);  // the element keeps the ends it was given
    ASSERT_EQ(wall(-100, 1000, 2000, 1000, 1), 1);
    EXPECT_EQ(+R3D_work.clip, 2);
    EXPECT_EQ(+R3D_work.sx2, 179);
    // Clipped to the left edge at z 76: the near plane moves it to z 80,
    // x = 20 + (-320) * (80 - 90) / (-90) = -15, and it is projected.
    ASSERT_EQ(wall(-300, 0, 20, 90, 1), 1);
    EXPECT_EQ(+R3D_work.clip, 1);
    EXPECT_EQ(+R3D_work.sx1, -83);   // -15 * 443 / 80
    EXPECT_EQ(+R3D_work.top1, -3730);  // 430 * (330 - 1024) / 80
    EXPECT_EQ(+R3D_work.sx2, 98);    // 20 * 443 / 90
}

TEST_F(DrawList, ObjectGroups) {
    // Entries 0-3 in a column straight ahead: short, tall, short, flat.
    g_objects[0] = LabObject{0x02, 1, 1, 0, 16, 16, 64, 100};
    g_objects[1] = LabObject{0x80, 2, 1, 0, 16, 16, 64, 700};
    g_objects[2] = LabObject{0x04, 3, 1, 0, 16, 16, 64, 10};
    g_groups[0].entries[0] = LabGroupEntry{0, 0, 0, 1};
    g_groups[0].entries[1] = LabGroupEntry{0, 100, 0, 2};
    g_groups[0].entries[2] = LabGroupEntry{0, 200, 0, 1};
    g_groups[0].entries[3] = LabGroupEntry{0, 4000, 0, 3};
    g_groups[0].entries[4] = LabGroupEntry{0, 300, 0, 9};  // no such object
    R3D_work.phase = 3;
    R3D_AddObjectGroup(-1, 0, 0, 1000, 1);
    ASSERT_EQ(R3D_key_count, 4);
    const DrawListElement& first = *R3D_KeyElement(0);
    const DrawListElement& tall = *R3D_KeyElement(1);
    const DrawListElement& after = *R3D_KeyElement(2);
    const DrawListElement& flat = *R3D_KeyElement(3);
    EXPECT_EQ(+first.kind, 1 | 0x08);
    EXPECT_EQ(+tall.kind, 1 | 0x20 | 0x40);
    EXPECT_EQ(+after.kind, 1 | 0x20 | 0x08);  // 0x20 stays for the rest of the group
    EXPECT_EQ(+first.depth, 1000);
    EXPECT_EQ(+tall.depth, 1200);
    EXPECT_EQ(+first.sx1, -28);  // -64 * 443 / 1000
    EXPECT_EQ(+first.top1, 430 * (330 - 200) / 1000);
    EXPECT_EQ(+first.bottom1, 430 * 330 / 1000);
    EXPECT_EQ(+first.top, 200);
    EXPECT_EQ(+first.phase, 3 * 8 + 0);
    EXPECT_EQ(+tall.phase, 3 * 8 + 1);
    EXPECT_EQ(+after.index, 2);
    EXPECT_EQ(+first.npc, -1);
    // Flat and far: a half thickness under 2 rows is drawn 2 rows each way.
    EXPECT_EQ(+flat.depth, 9000);
    EXPECT_EQ(+flat.top1, 430 * 330 / 9000 - 2);
    EXPECT_EQ(+flat.bottom1, 430 * 330 / 9000 + 2);
    EXPECT_EQ(+flat.top, 0);
    EXPECT_EQ(+flat.number, 3);

    // Depth 80 is entered, 79 is not; a group beyond the count reads nothing.
    R3D_ResetDrawList();
    R3D_AddObjectGroup(-1, 0, 0, 79, 1);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{2, 1, 3}));
    R3D_ResetDrawList();
    R3D_AddObjectGroup(-1, 0, 0, 80, 1);
    EXPECT_EQ(numbers(), (std::vector<uint16_t>{1, 2, 1, 3}));
    R3D_ResetDrawList();
    R3D_AddObjectGroup(-1, 3, 0, 1000, 1);
    EXPECT_EQ(R3D_key_count, 0);
    // Beside the view: skipped by the side test.
    R3D_AddObjectGroup(-1, 0, 5000, 1000, 1);
    EXPECT_EQ(R3D_key_count, 0);
}

TEST_F(DrawList, NPCObjectsInsideTheViewBounds) {
    g_objects[0] = LabObject{0, 1, 1, 0, 16, 16, 64, 100};
    g_groups[0].entries[0] = LabGroupEntry{0, 0, 0, 1};
    g_groups[1].entries[0] = LabGroupEntry{0, 0, 0, 1};
    Engine_3D_map.object_group_count = 1;  // group 1 has data but lies beyond the count
    alignas(4) static Object3D npcs[4];
    npcs[0] = Object3D{1000, 1500, 0, 7};  // ahead of the camera
    npcs[1] = Object3D{1000, 1500, 1, 8};  // a group beyond the lab's count
    npcs[2] = Object3D{1000, 9000, 0, 9};  // beyond the walked squares
    npcs[3] = Object3D{1000, 200, 0, 10};  // behind the camera
    Engine_3D_map.npc_objects = Game_ToGame(npcs);
    Engine_3D_map.npc_object_count = 4;
    R3D_frame.camera_x = 2000;
    R3D_frame.camera_z = 1000;
    R3D_frame.first_column = 0;
    R3D_frame.columns = 10;
    R3D_frame.first_row = 0;
    R3D_frame.rows = 10;
    R3D_AddNPCObjects();
    ASSERT_EQ(R3D_key_count, 1);
    const DrawListElement& e = *R3D_KeyElement(0);
    EXPECT_EQ(+e.kind, 2);
    EXPECT_EQ(+e.index, 7);
    EXPECT_EQ(+e.npc, 7);
    EXPECT_EQ(+e.depth, 2000);
    EXPECT_EQ(+e.x1, -64);
    EXPECT_EQ(+e.phase, uint16_t((((2000 - 2000) + (3000 - 1000)) << 8) * 8));  // (dX + dZ) << 8 | 0, times 8
    Engine_3D_map.npc_objects = 0;
    R3D_ResetDrawList();
    R3D_AddNPCObjects();
    EXPECT_EQ(R3D_key_count, 0);
}

// ---- The span pass ----------------------------------------------------------------

class SpanPass : public DrawList {
protected:
    static void element(int32_t depth, uint8_t kind, uint8_t solid, int32_t sx1, int32_t sx2, int32_t top_row,
                        int32_t bottom_row, int32_t top, uint16_t number) {
        R3D_work = {};
        R3D_work.kind = kind;
        R3D_work.solid = solid;
        R3D_work.visible = 1;
        R3D_work.sx1 = sx1;
        R3D_work.sx2 = sx2;
        R3D_work.top1 = R3D_work.top2 = top_row;
        R3D_work.bottom1 = R3D_work.bottom2 = bottom_row;
        R3D_work.top = top;
        insert(depth, number);
    }
    static std::vector<std::vector<int>> spans() {
        std::vector<std::vector<int>> out;
        for (int32_t i = 0; i < R3D_span_count; i++)
            out.push_back({R3D_spans[i].first, R3D_spans[i].last, R3D_spans[i].top, R3D_spans[i].bottom});
        EXPECT_EQ(R3D_spans[R3D_span_count].first, R3D_SPAN_MARKER);
        return out;
    }
    static const DrawListElement& numbered(uint16_t number) {
        for (int32_t i = 0; i < R3D_key_count; i++)
            if (R3D_KeyElement(i)->number == number) return *R3D_KeyElement(i);
        ADD_FAILURE() << "no element " << number;
        return *R3D_KeyElement(0);
    }
};

TEST_F(SpanPass, NearWallsHideAndNarrowFartherOnes) {
    element(100, 3, 1, -50, 50, -40, 40, 1024, 1);     // nearest wall
    element(200, 3, 1, -30, 30, -30, 30, 1024, 2);     // behind it
    element(300, 3, 1, 20, 100, -30, 30, 1024, 3);     // sticks out on the right
    element(400, 1, 0, -10, 10, -60, 20, 1500, 4);     // tall object, top above the span's
    element(410, 1, 0, -10, 10, -30, 20, 1500, 5);     // tall, but its top row is covered
    element(420, 1, 0, -10, 10, -40, 20, 1500, 8);     // tall, its top row on the span's: covered
    element(430, 1, 0, -10, 10, -60, 20, 1024, 9);     // not above the ceiling offset
    element(500, 4, 0, -50, 50, -90, 0, 0, 6);         // a ceiling
    element(600, 3, 1, -400, -60, -20, 20, 1024, 7);   // left of everything, clipped
    R3D_RunSpanPass();
    EXPECT_EQ(+numbered(1).visible, 1);
    EXPECT_EQ(+numbered(2).visible, 0);
    EXPECT_EQ(+numbered(3).visible, 1);
    EXPECT_EQ(+numbered(3).left_bound, 51);
    EXPECT_EQ(+numbered(3).right_bound, 179);
    EXPECT_EQ(+numbered(4).visible, 1);
    EXPECT_EQ(+numbered(5).visible, 0);
    EXPECT_EQ(+numbered(8).visible, 0);
    EXPECT_EQ(+numbered(9).visible, 0);
    EXPECT_EQ(+numbered(6).visible, 1);
    EXPECT_EQ(+numbered(6).left_bound, 0);  // never tested
    EXPECT_EQ(+numbered(7).visible, 1);
    EXPECT_EQ(+numbered(7).clip, 1);
    EXPECT_EQ(spans(), (std::vector<std::vector<int>>{
                           {-180, -60, -20, 20}, {-50, 50, -40, 40}, {51, 100, -30, 30}}));
    // Columns -59 to -51 and 101 on are open: nothing is excluded.
    EXPECT_EQ(+R3D_frame.ceiling_limit, 0);
    EXPECT_EQ(+R3D_frame.floor_limit, 0);
    // A span whose covered top row reaches the top clip bound hides even an
    // object rising above the view.
    R3D_ResetDrawList();
    element(100, 3, 1, -50, 50, R3D_Output().top, 40, 1024, 1);
    element(200, 1, 0, -10, 10, R3D_Output().top - 30, 20, 1500, 2);
    R3D_RunSpanPass();
    EXPECT_EQ(+numbered(2).visible, 0);
}

TEST_F(SpanPass, ElementsBetweenSpans) {
    // Two adjoining covering spans hide what lies behind both.
    element(100, 3, 1, -50, 0, -40, 40, 1024, 1);
    element(110, 3, 1, 1, 50, -40, 40, 1024, 2);
    element(200, 3, 1, -20, 20, -30, 30, 1024, 3);
    R3D_RunSpanPass();
    EXPECT_EQ(+numbered(3).visible, 0);
    // With a one-column gap between them the gap is drawn and becomes a span.
    R3D_ResetDrawList();
    element(100, 3, 1, -50, 0, -40, 40, 1024, 1);
    element(110, 3, 1, 2, 50, -40, 40, 1024, 2);
    element(200, 3, 1, -20, 20, -30, 30, 1024, 3);
    R3D_RunSpanPass();
    EXPECT_EQ(+numbered(3).visible, 1);
    EXPECT_EQ(+numbered(3).left_bound, 1);
    EXPECT_EQ(+numbered(3).right_bound, 1);
    EXPECT_EQ(spans(), (std::vector<std::vector<int>>{{-50, 0, -40, 40}, {1, 1, -30, 30}, {2, 50, -40, 40}}));
    // Only B: drawn left of it, the new span before it.
    R3D_ResetDrawList();
    element(100, 3, 1, 0, 50, -40, 40, 1024, 1);
    element(200, 3, 1, -100, 20, -30, 30, 1024, 2);
    R3D_RunSpanPass();
    EXPECT_EQ(+numbered(2).visible, 1);
    EXPECT_EQ(+numbered(2).right_bound, -1);
    EXPECT_EQ(spans(), (std::vector<std::vector<int>>{{-100, -1, -30, 30}, {0, 50, -40, 40}}));
}

TEST_F(SpanPass, CoveredRowsNeedTheWholeWidthWithoutAGap) {
    struct Case {
        std::vector<Span> list;
        int32_t ceiling, floor;
    };
    const Case cases[] = {
        {{{-179, 0, -20, 30}, {1, 179, -10, 40}}, -10, 30},  // from left + 1, no gap: covered
        {{{-180, 0, -20, 30}, {2, 179, -10, 40}}, 0, 0},     // end + 2 = next start: a gap
        {{{-180, 0, -20, 30}, {1, 178, -10, 40}}, 0, 0},     // short of the right bound
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        R3D_ResetDrawList();
        for (size_t i = 0; i < c.list.size(); i++) R3D_spans[i] = c.list[i];
        R3D_span_count = int32_t(c.list.size());
        R3D_spans[R3D_span_count].first = R3D_SPAN_MARKER;
        R3D_RunSpanPass();
        EXPECT_EQ(+R3D_frame.ceiling_limit, c.ceiling);
        EXPECT_EQ(+R3D_frame.floor_limit, c.floor);
    }
}

// ---- The background ---------------------------------------------------------------

constexpr int kPicW = 16, kPicH = 12;
constexpr uint8_t kUpper = 250, kLower = 251, kGuard = 238;
alignas(8) uint8_t g_picture[kPicW * kPicH + 256];

class Background : public Engine {
protected:
    static constexpr int kW = 64;
    void SetUp() override {
        Engine::SetUp();
        make_target(kW, 400);
        for (int r = 0; r < kPicH; r++)
            for (int c = 0; c < kPicW; c++) g_picture[r * kPicW + c] = uint8_t(r * 16 + c);
        std::memset(g_picture + kPicW * kPicH, kGuard, 256);  // what lies past the picture
        Engine3DMap& m = Engine_3D_map;
        m.picture = Game_ToGame(g_picture);
        m.picture_width = kPicW;
        m.picture_height = kPicH;
        m.repeats = 1;
        m.upper_colour = kUpper;
        m.lower_colour = kLower;
        Engine_3D_params.target_pixels = Game_ToGame(g_pixels);
        ASSERT_EQ(R3D_SetAspectRatio(111), 0);
    }
    // Draws a view of ht rows with the horizon on row hz and the picture's
    // horizon row ph; per view row: the picture row, -1 upper, -2 lower.
    std::vector<int> draw(int ht, int hz, int16_t ph) {
        EXPECT_EQ(R3D_SetViewSize(kW, uint16_t(ht)), 0);
        Engine_3D_map.picture_horizon = ph;
        View_3D.horizon_row = hz;
        std::memset(g_pixels, 0xCC, sizeof g_pixels);
        R3D_DrawBackground();
        std::vector<int> rows;
        for (int r = 0; r < ht; r++) {
            const uint8_t* row = g_pixels + r * kW;
            int code = row[0] == kUpper ? -1 : row[0] == kLower ? -2 : row[0] < 192 ? row[0] / 16 : -3;
            for (int k = 1; k < kW; k++)
                if ((code >= 0 ? row[k] / 16 : row[k]) != (code >= 0 ? code : row[0])) code = -4;
            rows.push_back(code);
        }
        EXPECT_EQ(g_pixels[ht * kW], 0xCC) << "drawn below the view";
        return rows;
    }
    // Expected rows: n times code, appended.
    static void add(std::vector<int>& v, int n, int code) { v.insert(v.end(), size_t(n), code); }
    static std::vector<int> picture_rows(int first, int first_times, int times, int last) {
        std::vector<int> v;
        add(v, first_times, first);
        for (int r = first + 1; r <= last; r++) add(v, times, r);
        return v;
    }
};

TEST_F(Background, RowPlacement) {
    struct Case {
        const char* what;
        int ht, hz;
        int16_t ph;
        std::vector<int> expected;
    };
    std::vector<Case> cases;
    {
        std::vector<int> v;  // h = 1: each picture row once, from g = 94
        add(v, 94, -1);
        for (int r = 0; r < kPicH; r++) add(v, 1, r);
        add(v, 200 - 106, -1);
        cases.push_back({"200 rows", 200, 100, 6, v});
    }
    {
        std::vector<int> v;  // h = 2: each row twice, from g = 88
        add(v, 88, -1);
        for (int r = 0; r < kPicH; r++) add(v, 2, r);
        add(v, 201 - 112, -1);
        cases.push_back({"201 rows", 201, 100, 6, v});
    }
    {
        std::vector<int> v;  // g = 60 below the horizon at 50
        add(v, 50, -1);
        add(v, 10, -2);
        for (int r = 0; r < kPicH; r++) add(v, 1, r);
        add(v, 200 - 72, -1);
        cases.push_back({"picture below the horizon", 200, 50, -10, v});
    }
    {
        std::vector<int> v;  // looking up so far that the picture starts below the view
        add(v, 10, -1);
        add(v, 190, -2);
        cases.push_back({"picture below the view", 200, 10, -300, v});
    }
    cases.push_back({"picture above the view", 200, 5, 20, std::vector<int>(200, -1)});
    {
        std::vector<int> v = picture_rows(3, 1, 1, kPicH - 1);  // h = 1, s = 3
        add(v, 200 - int(v.size()), -1);
        cases.push_back({"h 1, s 3", 200, 0, 3, v});
    }
    {
        // h = 2, s = 3: row 2 once, then twice each; the picture ends two rows
        // before e = 21, and those rows take the upper colour, not what lies
        // past the picture.
        std::vector<int> v = picture_rows(2, 1, 2, kPicH - 1);
        add(v, 400 - int(v.size()), -1);
        cases.push_back({"h 2, s 3", 400, 1, 2, v});
    }
    {
        std::vector<int> v = picture_rows(2, 2, 2, kPicH - 1);  // h = 2, s = 4: row 2 twice
        add(v, 400 - int(v.size()), -1);
        cases.push_back({"h 2, s 4", 400, 0, 2, v});
    }
    for (const Case& c : cases) EXPECT_EQ(draw(c.ht, c.hz, c.ph), c.expected) << c.what;

    Engine_3D_map.picture = 0;
    std::vector<int> bands;
    add(bands, 70, -1);
    add(bands, 130, -2);
    EXPECT_EQ(draw(200, 70, 6), bands) << "no picture";
}

TEST_F(Background, ColumnsTurnWithTheCamera) {
    const auto frame = [&](int32_t angle) {
        R3D_frame.angle = angle;
        draw(200, 100, 100);  // picture row 0 on view row 0
        return std::vector<uint8_t>(g_pixels, g_pixels + kW);
    };
    const std::vector<uint8_t> at0 = frame(0);
    for (int k = 0; k < kW; k++) EXPECT_EQ(at0[k] % 16, (R3D_BackgroundColumns[k] >> 5) % kPicW) << k;
    EXPECT_EQ(frame(16384), at0);  // a full turn, repeats 1
    EXPECT_NE(frame(8192), at0);
    Engine_3D_map.repeats = 2;
    ASSERT_EQ(R3D_SetViewSize(kW, 200), 0);
    const std::vector<uint8_t> twice = frame(0);
    EXPECT_EQ(frame(8192), twice);  // a half turn, repeats 2
    EXPECT_NE(frame(4096), twice);
    // A wider output reads the table between its entries.
    R3D_frame.angle = 0;
    std::memset(g_pixels, 0, sizeof g_pixels);
    R3D_PaintBackground(g_pixels, 2 * kW, 2 * kW - 1, 200, 100);
    for (int k = 0; k < 2 * kW - 1; k++) {
        const int i = k / 2;
        const int entry = k % 2 ? (R3D_BackgroundColumns[i] + R3D_BackgroundColumns[i + 1]) / 2 : R3D_BackgroundColumns[i];
        EXPECT_EQ(g_pixels[k], (entry >> 5) % kPicW) << k;
    }
}

// The column table by its definition, apart from the engine: the sine from
// the library's sin rounded and averaged at odd angles, then for every
// column the first angle from a_left whose projection lies beyond the
// previous column.
std::vector<uint16_t> model_column_table(int64_t P, int L, int R, int F, int64_t repeats, int64_t width) {
    const auto table = [](int i) { return int64_t(std::lround(16384.0 * std::sin(i * M_PI / 4096.0))); };
    const auto even = [&](int64_t a) {
        a &= 0x3FFF;
        const int64_t sign = a > 8192 ? -1 : 1;
        if (a > 8192) a -= 8192;
        if (a > 4096) a = 8192 - a;
        return sign * table(int(a >> 1));
    };
    const auto sine = [&](int64_t a) {
        const int64_t m = a & 0x3FFF;
        const int64_t folded = m > 8192 ? (m - 8192 > 4096 ? 16384 - m : m - 8192) : (m > 4096 ? 8192 - m : m);
        return folded % 2 ? (even(a) + even(a + 1)) >> 1 : even(a);
    };
    const auto t = [&](int64_t a) { return P * sine(a) / sine(a + 4096); };
    int64_t a_left = -(F >> 1) - 1500, a_right = (F >> 1) + 1500;
    while (t(a_left) < L) a_left++;
    while (t(a_right) > R + 1) a_right--;
    const int64_t M = int64_t(F) * repeats * width * 32, D = (a_right - a_left) << 14;
    std::vector<uint16_t> out(size_t(R - L + 1), 0);
    for (int x = L + 1; x <= R; x++) {
        int64_t a = a_left;
        while (t(a) <= x - 1) a++;
        out[size_t(x - L)] = uint16_t(M * (a - a_left) / D);
    }
    return out;
}

TEST_F(Engine, BackgroundColumnTableOf360By192At111) {
    Engine_3D_map.picture = Game_ToGame(g_tables);
    Engine_3D_map.picture_width = 256;
    Engine_3D_map.repeats = 1;
    set_up();
    const std::vector<uint16_t> golden = model_column_table(443, -180, 179, 2011, 1, 256);
    // Reviewed: 360 columns over 2011 of 16384 angle units show 2011 / 16384
    // of the 256-column picture (31.4 columns, 1005 in 1/32), the centre
    // column half of it; a column at the edges spans a smaller angle than one
    // at the centre (a_left = -1011, a_right = 1011; entries 0, 1, 4, 6, 9 ...
    // 497, 500, 505 ... 998, 1001).
    EXPECT_EQ(golden[0], 0);
    EXPECT_NEAR(golden[359], 1005, 8);
    EXPECT_NEAR(golden[180], 1005 / 2, 6);
    EXPECT_LT(golden[20] - golden[0], golden[190] - golden[170]);
    for (int k = 0; k < 360; k++) ASSERT_EQ(R3D_BackgroundColumns[k], golden[size_t(k)]) << "column " << k;
    // No picture width: the table keeps its contents.
    Engine_3D_map.picture_width = 0;
    R3D_BackgroundColumns[5] = 12345;
    R3D_BuildBackgroundColumnTable();
    EXPECT_EQ(R3D_BackgroundColumns[5], 12345);
}

// ---- Flat polygon fill -----------------------------------------------------------

// A 360 x 192 view inside a larger pixel map (stride 400, 4 guard rows above)
// so that a write past a bound shows in the guard bytes.
class PolygonFill : public ::testing::Test {
protected:
    static constexpr int kStride = 400, kGuardRows = 4;
    void SetUp() override {
        reset_engine();
        std::memset(g_pixels, 0, sizeof g_pixels);
        View_3D.centre_column = 180;
        View_3D.horizon_row = 96;
        View_3D.left = -180;
        View_3D.right = 179;
        View_3D.top = -96;
        View_3D.bottom = 95;
        View_3D.rows = 192;
        View_3D.row_length = kStride;
        Engine_3D_params.view_width = 360;
        Engine_3D_params.target_pixels = Game_ToGame(g_pixels + kStride * kGuardRows);
    }
    uint8_t at(int x, int y) const { return g_pixels[(y + 96 + kGuardRows) * kStride + x + 180]; }
    void fill(std::initializer_list<PolygonVertex> vs, uint8_t colour) {
        int n = 0;
        for (const PolygonVertex& v : vs) R3D_polygon_vertices[0][n++] = v;
        R3D_polygon_colour = colour;
        R3D_FillPolygon(n);
    }
    size_t count(uint8_t colour) const { return size_t(std::count(std::begin(g_pixels), std::end(g_pixels), colour)); }
};

TEST_F(PolygonFill, RowsAreFilledFromEdgeToEdgeInclusive) {
    // A rectangle from both windings: corners inclusive, nothing beside.
    fill({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, 7);
    EXPECT_EQ(count(7), 66u);
    EXPECT_EQ(at(0, 0), 7);
    EXPECT_EQ(at(10, 5), 7);
    EXPECT_EQ(at(11, 5), 0);
    fill({{20, 0}, {20, 5}, {30, 5}, {30, 0}}, 8);
    EXPECT_EQ(count(8), 66u);
    // A triangle: row y from x = 0 to the edge's x (one pixel of fraction 0x8000 up).
    fill({{-50, -40}, {-40, -30}, {-50, -30}}, 9);
    for (int y = -40; y <= -30; y++)
        for (int x = -52; x <= -38; x++)
            ASSERT_EQ(at(x, y), (x >= -50 && x <= -50 + (y + 40)) ? 9 : 0) << x << "," << y;
}

TEST_F(PolygonFill, OneRowPolygonsExcludeTheirLargestX) {
    for (int n = 3; n <= 7; n++) {
        std::memset(g_pixels, 0, sizeof g_pixels);
        for (int i = 0; i < n; i++) R3D_polygon_vertices[0][i] = {int16_t(i * 3 - 5), 10};
        R3D_polygon_colour = 5;
        R3D_FillPolygon(n);
        EXPECT_EQ(count(5), size_t((n - 1) * 3)) << n;
        EXPECT_EQ(at(-5, 10), 5) << n;
        EXPECT_EQ(at((n - 1) * 3 - 5, 10), 0) << n;
    }
    // Fewer than 3 vertices: nothing.
    std::memset(g_pixels, 0, sizeof g_pixels);
    fill({{0, 0}, {10, 10}}, 5);
    EXPECT_EQ(count(5), 0u);
}

TEST_F(PolygonFill, SharedEdgesLeaveNoGapAndClippingKeepsThemShared) {
    struct Case {
        PolygonVertex a, b, c, d;
    };
    // Quadrilaterals split along a diagonal; the last ones cross the bounds.
    const Case cases[] = {
        {{-30, -20}, {41, -17}, {37, 33}, {-25, 29}},
        {{-170, -90}, {170, -80}, {160, 90}, {-175, 85}},
        {{-400, -300}, {390, -250}, {500, 333}, {-321, 301}},
        {{-190, -50}, {100, -101}, {185, 98}, {-30, 120}},
        // Faces reaching more than 32767 rows or columns across (a near wall
        // of a tall lab): their crossings with the bounds need wide divisors.
        {{-100, -20000}, {120, -20000}, {100, 20000}, {-90, 20000}},
        {{-20000, -10}, {20000, -12}, {20000, 30}, {-20000, 40}},
    };
    for (const Case& c : cases) {
        std::memset(g_pixels, 0, sizeof g_pixels);
        fill({c.a, c.b, c.c}, 1);
        fill({c.a, c.c, c.d}, 2);
        // Every pixel inside the outline (the diagonal included) is set.
        const PolygonVertex q[4] = {c.a, c.b, c.c, c.d};
        for (int y = -96; y <= 95; y++)
            for (int x = -180; x <= 179; x++) {
                bool inside = true;
                for (int k = 0; k < 4; k++) {
                    const PolygonVertex& p = q[k];
                    const PolygonVertex& r = q[(k + 1) % 4];
                    const int64_t cr = int64_t(r.x - p.x) * (y - p.y) - int64_t(r.y - p.y) * (x - p.x);
                    // Inside by a margin of one pixel from each outer edge.
                    const double len = std::hypot(double(r.x - p.x), double(r.y - p.y));
                    if (double(cr) < 1.5 * len) inside = false;
                }
                if (inside) {
                    ASSERT_NE(at(x, y), 0) << x << "," << y << " case " << (&c - cases);
                }
            }
        // Nothing outside the view: guard rows and the columns right of it.
        for (int i = 0; i < kStride * kGuardRows; i++) ASSERT_EQ(g_pixels[i], 0);
        for (int y = -96; y <= 95; y++)
            for (int x = 180; x < kStride - 180; x++) ASSERT_EQ(at(x, y), 0) << x << "," << y;
        for (int i = kStride * (kGuardRows + 192); i < int(sizeof g_pixels); i++) ASSERT_EQ(g_pixels[i], 0);
    }
}

TEST_F(PolygonFill, ClippingComputesFromTheSmallerEndAndKeepsVerticesOnTheBound) {
    // The same edge in both directions meets x = -180 at the same row:
    // from (-200, 0): 0 + (7 x 20) / 300 = 0.
    for (int dir = 0; dir < 2; dir++) {
        PolygonVertex* v = R3D_polygon_vertices[0];
        if (dir == 0) {
            v[0] = {-200, 0}; v[1] = {100, 7}; v[2] = {0, 50};
        } else {
            v[0] = {100, 7}; v[1] = {-200, 0}; v[2] = {0, 50};
        }
        v[3] = v[0];
        const int n = R3D_ClipPolygon(3);
        ASSERT_GE(n, 3);
        bool found = false;
        for (int i = 0; i < n; i++) found |= v[i].x == -180 && v[i].y == 0;
        EXPECT_TRUE(found) << dir;
        EXPECT_EQ(v[n].x, v[0].x);
        EXPECT_EQ(v[n].y, v[0].y);
    }
    // A vertex on the left bound comes back once, as the crossing of its edges.
    PolygonVertex* v = R3D_polygon_vertices[0];
    v[0] = {-180, 0}; v[1] = {10, -20}; v[2] = {10, 20}; v[3] = v[0];
    const int n = R3D_ClipPolygon(3);
    int on_bound = 0;
    for (int i = 0; i < n; i++) on_bound += v[i].x == -180 && v[i].y == 0;
    EXPECT_EQ(on_bound, 2);
    // Wholly outside: nothing drawn and no clipping tried.
    fill({{-300, 0}, {-200, 10}, {-250, 40}}, 3);
    fill({{0, 100}, {10, 110}, {-5, 120}}, 3);
    EXPECT_EQ(count(3), 0u);
}

// ---- Textured fill ---------------------------------------------------------------

// Textures of 64 lines of 256 bytes whose texel holds its u (first) or its
// v (second) coordinate; shade level 0 of the shading tables is the identity.
class TexturedFill : public PolygonFill {
protected:
    alignas(256) static inline uint8_t textures[2][64 * 256];
    void SetUp() override {
        PolygonFill::SetUp();
        for (int u = 0; u < 64; u++)
            for (int v = 0; v < 256; v++) {
                textures[0][u * 256 + v] = uint8_t(u);
                textures[1][u * 256 + v] = uint8_t(v);
            }
        for (int c = 0; c < 256; c++) g_shade_tables[c] = uint8_t(c);
        for (int c = 0; c < 256; c++) g_shade_tables[256 + c] = uint8_t(255 - c);
        R3D_frame.shade_tables = Game_ToGame(g_shade_tables);
        Engine_3D_params.texture_shift = 6;
        R3D_texture_mapping = {};
    }
    void draw(std::initializer_list<TexturedVertex> vs, int which) {
        std::vector<TexturedVertex> v(vs);
        R3D_texture_mapping.texture = Game_ToGame(textures[which]);
        R3D_FillTexturedPolygon(int32_t(v.size()), v.data());
    }
};

TEST_F(TexturedFill, TwoPixelSpansTakeTheFractionOfUOnePixelLate) {
    struct Case {
        int16_t u_left, u_right, v_left, v_right;
        uint8_t u0, u1, v1;
    };
    const Case cases[] = {
        {9, 10, 0, 2, 9, 9, 1},    // du = +0.5 texel: u unchanged, v one step on
        {10, 9, 0, 1, 10, 9, 0},   // du = -0.5 texel: u already one texel back
        {0, 0, 5, 5, 0, 0, 5},
        {0, 63, 0, 0, 0, 31, 0},   // a step of 31.5 texels
        {0, 63, 0, 0, 0, 31, 0},
        {1, 0, 0, 0, 1, 0, 0},     // u from 1 to 0, never below the texture
    };
    for (const Case& c : cases) {
        for (int which = 0; which < 2; which++) {
            std::memset(g_pixels, 0xEE, sizeof g_pixels);
            draw({{0, 0, c.u_left, c.v_left}, {1, 0, c.u_right, c.v_right}, {1, 1, c.u_right, c.v_right},
                  {0, 1, c.u_left, c.v_left}},
                 which);
            if (which == 0) {
                EXPECT_EQ(at(0, 0), c.u0) << c.u_left << ">" << c.u_right;
                EXPECT_EQ(at(1, 0), c.u1) << c.u_left << ">" << c.u_right;
            } else {
                EXPECT_EQ(at(0, 0), c.v_left);
                EXPECT_EQ(at(1, 0), c.v1) << c.v_left << ">" << c.v_right;
            }
            EXPECT_EQ(at(2, 0), 0xEE);
            EXPECT_EQ(at(-1, 0), 0xEE);
        }
    }
    // Row 1 runs u from half a texel to 0: the late fraction takes pixel 1
    // below 0, which wraps to the texture's last line, not a line past it.
    std::memset(g_pixels, 0xEE, sizeof g_pixels);
    draw({{0, 0, 0, 0}, {1, 0, 0, 0}, {1, 2, 0, 0}, {0, 2, 1, 0}}, 0);
    EXPECT_EQ(at(0, 1), 0);
    EXPECT_EQ(at(1, 1), 63);
}

TEST_F(TexturedFill, LinearSquaresHoldTheirInterpolatedTexels) {
    // u = x and v = y over a 41 x 41 square, through shade level 1 (255 - c).
    R3D_texture_mapping.shade_level = 1;
    for (int which = 0; which < 2; which++) {
        std::memset(g_pixels, 0, sizeof g_pixels);
        draw({{-20, -20, 0, 0}, {20, -20, 40, 0}, {20, 20, 40, 40}, {-20, 20, 0, 40}}, which);
        for (int y = -20; y <= 20; y++)
            for (int x = -20; x <= 20; x++) {
                // u takes its steps one pixel late while they are below one texel.
                const int expected = which == 0 ? x + 19 : y + 20;
                ASSERT_NEAR(255 - at(x, y), expected, 1) << x << "," << y << " texture " << which;
            }
        EXPECT_EQ(at(21, 0), 0);
        EXPECT_EQ(at(0, 21), 0);
    }
}

TEST_F(TexturedFill, PerspectiveRowsHoldTheTexelOfTheirPlanePoint) {
    // A floor square 165 units below the eye, 512 wide, from z = 1000 to 1512;
    // u runs along c0 -> c1 (x), v along c0 -> c3 (toward the eye).
    Engine_3D_params.proj_x = Engine_3D_params.proj_y = 256;
    const int64_t h = 165, x0 = -256, z0 = 1512, x1 = 256, z1 = 1512, x3 = -256, z3 = 1000;
    TextureMapping3D& t = R3D_texture_mapping;
    t.perspective = 1;
    t.Ku = int32_t(h * (z3 - z0));
    t.Lu = int32_t(h * (x0 - x3));
    t.Mu = int32_t(z0 * x3 - z3 * x0);
    t.Kv = int32_t(h * (z0 - z1));
    t.Lv = int32_t(h * (x1 - x0));
    t.Mv = int32_t(z1 * x0 - z0 * x1);
    t.Det = int32_t((z0 - z3) * (x0 - x1) - (z0 - z1) * (x0 - x3));
    for (int which = 0; which < 2; which++) {
        std::memset(g_pixels, 0xEE, sizeof g_pixels);
        draw({{-43, 27, 0, 0}, {43, 27, 63, 0}, {65, 42, 63, 63}, {-65, 42, 0, 63}}, which);
        int checked = 0;
        for (int y = 28; y <= 41; y++)
            for (int x = -40; x <= 40; x++) {
                // Independent projection: the plane point seen at (x, y).
                const double z = 256.0 * 165 / y, px = x * z / 256.0;
                const double ref = which == 0 ? 64.0 * (px - x0) / 512.0 : 64.0 * (z0 - z) / 512.0;
                if (ref < 0.5 || ref > 62.5) continue;
                // u: one texel for its late step, one for the coarse divisor (Sw >> 8) | 1.
                ASSERT_NEAR(at(x, y), std::floor(ref), which == 0 ? 2.0 : 1.0) << x << "," << y << " texture " << which;
                checked++;
            }
        EXPECT_GT(checked, 500);
    }
}

TEST_F(TexturedFill, NeverClippedAtTheTopOrBottom) {
    std::memset(g_pixels, 0xEE, sizeof g_pixels);
    draw({{0, -96, 1, 1}, {10, -90, 1, 1}, {-10, -90, 1, 1}}, 0);
    EXPECT_EQ(at(0, -96), 1);  // top vertex on the bound: drawn
    std::memset(g_pixels, 0xEE, sizeof g_pixels);
    draw({{0, -97, 1, 1}, {10, -90, 1, 1}, {-10, -90, 1, 1}}, 0);
    draw({{0, 90, 1, 1}, {10, 96, 1, 1}, {-10, 95, 1, 1}}, 0);
    EXPECT_EQ(count(1), 0u);
    // Sides beyond the view are cut at its edge columns.
    draw({{-300, 0, 1, 1}, {300, 0, 1, 1}, {300, 3, 1, 1}, {-300, 3, 1, 1}}, 0);
    EXPECT_EQ(count(1), 360u * 4);
    for (int i = 0; i < kStride * kGuardRows; i++) ASSERT_EQ(g_pixels[i], 0xEE);
}

// ---- Floor and ceiling squares ---------------------------------------------------

// A 512-unit square straight ahead, every depth beyond the shading range, so
// the squares come out in the far colour before any texture is looked up.
class FloorSquare : public PolygonFill {
protected:
    static inline LabFloor floors[2];
    static inline uint8_t square[6];
    uint16_t saved_count = 0;
    void SetUp() override {
        PolygonFill::SetUp();
        saved_count = Lab_floor_count;
        Lab_floor_count = 2;
        Engine_3D_map.floors = Game_ToGame(floors);
        Engine_3D_map.far_colour = 9;
        std::memset(Engine_3D_map.depth_shade_table, 64, sizeof Engine_3D_map.depth_shade_table);
        Engine_3D_params.proj_x = Engine_3D_params.proj_y = 256;
        Engine_3D_params.depth_shift = 11;
        Engine_3D_params.square_size = 512;
        Engine_3D_params.ceiling_offset = 512;
        R3D_frame.depth_scale = 100;
        R3D_frame.three_quarter_square = 384;
        R3D_frame.eye_height = 165;
        R3D_frame.floor_near = 300;
        R3D_frame.ceiling_near = 300;
        R3D_frame.floor_limit = R3D_frame.ceiling_limit = 0;
        R3D_span_count = 0;
        std::memset(square, 0, sizeof square);
        square[1] = 1;
    }
    void TearDown() override { Lab_floor_count = saved_count; }
    void draw_at(int32_t z_near, int32_t height = 165) {
        FloorSquare3D& s = R3D_floor_square;
        s = {};
        const int32_t xs[4] = {-256, 256, 256, -256}, zs[4] = {z_near + 512, z_near + 512, z_near, z_near};
        for (int k = 0; k < 4; k++) {
            s.x[k] = xs[k];
            s.z[k] = zs[k];
        }
        s.depth = z_near + 256;
        s.height = height;
        s.square = Game_ToGame(square);
        R3D_DrawFloorSquare();
    }
};

TEST_F(FloorSquare, FarSquaresProjectTheirCornersAndStraddlingOnesReachTheBottomRow) {
    draw_at(2000);
    // Rows 256 x 165 / 2512 = 16 to 256 x 165 / 2000 = 21.
    EXPECT_EQ(at(0, 18), 9);
    EXPECT_EQ(at(0, 15), 0);
    EXPECT_EQ(at(0, 22), 0);
    EXPECT_EQ(at(-33, 21), 0);
    EXPECT_EQ(at(32, 21), 9);
    std::memset(g_pixels, 0, sizeof g_pixels);
    draw_at(100);  // centre 356: within 3/4 square of the near distance 300
    EXPECT_EQ(at(0, 95), 9);
    EXPECT_EQ(at(0, 256 * 165 / 612), 9);
    EXPECT_EQ(at(0, 256 * 165 / 612 - 1), 0);
}

TEST_F(FloorSquare, MissingFloorsAndNearSquaresDrawNothing) {
    struct Case {
        uint8_t floor;
        int32_t z_near, height;
    };
    const Case cases[] = {
        {0, 2000, 165},   // no floor
        {3, 2000, 165},   // beyond the lab's floors
        {1, -400, 165},   // centre -144 nearer than 300 - 384
        {1, 2000, 0},     // the camera on the plane
        {1, 2000, -347},  // a ceiling with no ceiling number
    };
    for (const Case& c : cases) {
        std::memset(g_pixels, 0, sizeof g_pixels);
        square[1] = c.floor;
        draw_at(c.z_near, c.height);
        EXPECT_EQ(count(9), 0u) << int(c.floor) << " " << c.z_near << " " << c.height;
    }
    // A ceiling takes byte 2.
    square[1] = 0;
    square[2] = 2;
    draw_at(2000, -347);
    EXPECT_EQ(at(0, -40), 9);
}

TEST_F(FloorSquare, SpansHideItOnlyWhereTheyCoverAllItsColumnsAndRows) {
    // The far square covers columns -32 to 32 and rows 16 to 21.
    struct Case {
        const char* what;
        std::vector<Span> list;
        bool drawn;
    };
    const Case cases[] = {
        {"one span over it", {{-100, 100, 0, 40}}, false},
        {"two spans that touch", {{-100, 0, 0, 40}, {1, 100, 0, 40}}, false},
        {"a one-column gap", {{-100, 0, 0, 40}, {2, 100, 0, 40}}, true},
        {"a span short of its right end", {{-100, 31, 0, 40}}, true},
        {"its first row above the span", {{-100, 100, 17, 40}}, true},
        {"its last row below the span", {{-100, 100, 0, 20}}, true},
        {"a span right of its first column", {{-31, 100, 0, 40}}, true},
    };
    for (const Case& c : cases) {
        std::memset(g_pixels, 0, sizeof g_pixels);
        for (size_t i = 0; i < c.list.size(); i++) R3D_spans[i] = c.list[i];
        R3D_span_count = int32_t(c.list.size());
        R3D_spans[R3D_span_count].first = R3D_SPAN_MARKER;
        draw_at(2000);
        EXPECT_EQ(count(9) != 0, c.drawn) << c.what;
    }
    R3D_span_count = 0;
}

}  // namespace

// ---- Scenes ------------------------------------------------------------------------
//
// Whole frames of the fixture lab (render3d/scene_fixture.h) loaded by
// Load_lab_data, drawn through R3D_DrawView into an in-memory pixel map.

namespace sf = scene_fixture;

sf::World g_world;

class Scene3D : public data_test::DataDir {
protected:
    void SetUp() override {
        DataDir::SetUp();
        ASSERT_TRUE(sf::Install(dir_, lab_writer::Build(sf::Lab()), sf::Walls(), sf::Objects(), sf::Floors()));
        Init_animation_phases();
        Game_UseEnhanced3DEngine = 0;
    }
    void TearDown() override {
        Free_lab_data();
        if (g_world.square_block) MEM_FreeMemory(g_world.square_block);
        g_world.square_block = 0;
        if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        Engine_3D_params = {};
        DataDir::TearDown();
    }
    // Loads the lab and sets the scene up; frame 0's camera placed.
    void start(const sf::Scene& s) {
        ASSERT_TRUE(sf::Load_lab(s.map_w, s.map_h));
        ASSERT_EQ(sf::Set_up(g_world, s), 0);
        sf::Place_camera(g_world, s, 0);
    }
    static uint8_t at(int x, int y) { return g_world.pixels[y * sf::kViewW + x]; }
    // Writes the frame as a PGM picture into a fresh temporary directory.
    static std::string write_picture(const std::string& name) {
        char tmpl[] = "/tmp/kx_scene_XXXXXX";
        if (!mkdtemp(tmpl)) return "(no directory)";
        const std::string path = std::string(tmpl) + "/" + name + ".pgm";
        if (FILE* f = std::fopen(path.c_str(), "wb")) {
            std::fprintf(f, "P5\n%d %d\n255\n", sf::kViewW, sf::kViewH);
            std::fwrite(g_world.pixels, 1, sizeof g_world.pixels, f);
            std::fclose(f);
        }
        return path;
    }
    // The wall faces in the draw list as {column, row, side shade} triples.
    static std::vector<std::vector<int>> faces() {
        std::vector<std::vector<int>> out;
        for (int32_t k = 0; k < R3D_key_count; k++) {
            const DrawListElement& e = *R3D_KeyElement(k);
            if ((e.kind & R3D_KIND_MASK) == 3) out.push_back({e.column, e.row, int16_t(e.shade)});
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // A map of open squares (floor 1) with the given squares set.
    static void set_squares(const std::vector<std::vector<int>>& squares) {
        std::vector<uint8_t>& m = g_world.squares;
        for (size_t i = 0; i < m.size(); i += 3) {
            m[i] = 0;
            m[i + 1] = 1;
            m[i + 2] = 0;
        }
        for (const auto& q : squares) {
            uint8_t* p = &m[(size_t(q[1]) * g_world.map_w + size_t(q[0])) * 3];
            p[0] = uint8_t(q[2]);
            if (q.size() > 3) p[2] = uint8_t(q[3]);
        }
        std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), m.data(), m.size());
    }
    static void camera_at(int column, int row, int angle) {
        Camera3D& c = Engine_3D_map.camera;
        c.x = column * sf::kSquare + sf::kSquare / 2;
        c.z = (g_world.map_h - 1 - row) * sf::kSquare + sf::kSquare / 2;
        c.x_fraction = c.z_fraction = 0;
        c.angle = uint32_t(angle) << 16;
    }
};

// A plain scene: 40 x 40, walls 1 and 2 only, floors only, camera placed by
// the generator; the rest as given.
sf::Scene plain(const char* name, uint32_t seed) {
    return sf::Scene{name, seed, 40, 40, 2, 0, 0, 0, 0, 12, 0, 0, 1, 0, 0, 0, 0, 0};
}

TEST_F(Scene3D, GoldenFrames) {
    struct Golden {
        sf::Scene scene;
        const char* sha256;
    };
    auto with = [](sf::Scene s, auto change) {
        change(s);
        return s;
    };
    const Golden goldens[] = {
        {plain("plain", 11), "fe95c85da555efe3346d8d83a246b9ab8167345e1189fef5069161ec6964d1e4"},
        {with(plain("see_through", 12), [](sf::Scene& s) { s.walls = 4; }), "214e18636ac5dc9c1f5545b9eb3dff860b4fc942e3d573fe5741318f18e25a1e"},
        {with(plain("objects", 13), [](sf::Scene& s) { s.groups = 6; s.npcs = 5; s.frames = 3; }), "5eb6d0feeb5a7e16204988753469a677357f3272e3dca439da0613e8721258d1"},
        {with(plain("sorted_ceilings", 24), [](sf::Scene& s) { s.ceilings = 1; s.sorted = 1; s.groups = 4; }), "df2e401a871920932115935c770a23339a00f4605ff48ce7d5acf03dd9b3fbaf"},
        {with(plain("ceilings_in_floor_pass", 24), [](sf::Scene& s) { s.ceilings = 2; s.groups = 4; }), "90e4fbf91e0ae2d71a5ca30593a949062b0e5ec06c9feaf44a202e60c0c81c98"},
        {with(plain("looking_up", 26), [](sf::Scene& s) { s.look = 60; s.ceilings = 2; s.walls = 4; }), "9e2e764fc590c695a97250f955097808df1c1e111f3ae725d7f6b794fcddae7a"},
        {with(plain("looking_down", 27), [](sf::Scene& s) { s.look = -80; s.ceilings = 2; s.groups = 2; }), "cc3a50e431ee84c2a24c7ddd9c75d793fcacacdb1927af591270233446379a52"},
        {with(plain("far_colour", 16), [](sf::Scene& s) { s.far = 1; s.walls = 7; s.depth = 20; s.frames = 2; }), "8883bf38535ba6addf7a72d8d08d8e604931fea8b4e5cd84a858b1393a252ab6"},
        {with(plain("animation", 17), [](sf::Scene& s) { s.walls = 5; s.npcs = 6; s.groups = 5; s.frames = 4; s.animate = 3; }), "49d1beb815d9cde7a7a6d1c84b1ff3e0b8258b9cbba3ed21250ef75277ce3a0f"},
        {with(plain("many_corners", 18), [](sf::Scene& s) { s.map_w = s.map_h = 100; s.depth = 40; s.half_width = 30; s.ceilings = 2; }), "5650cc93aa9a48ff8f5d303075a743f42aa34b628f5447c25db4e96d4b1776a8"},
        {with(plain("empty_bounds", 19), [](sf::Scene& s) { s.camera_x = -9000; s.camera_z = 5000; s.angle = 4096; }), "96fa36bd137e6df67b0bda5065937f6d1430639386850be9b89407cdde0d15c7"},
    };
    for (const Golden& g : goldens) {
        start(g.scene);
        sha256::Hasher hash;
        for (int k = 0; k < g.scene.frames; k++) {
            sf::Place_camera(g_world, g.scene, k);
            ASSERT_EQ(sf::Draw(g_world), 0) << g.scene.name;
            hash.add(g_world.pixels, sizeof g_world.pixels);
            for (int a = 0; a < g.scene.animate; a++) Update_animation_phases();
        }
        const std::string got = hash.hex();
        if (got != g.sha256)
            ADD_FAILURE() << g.scene.name << ": " << got << ", last frame in " << write_picture(g.scene.name);
        Free_lab_data();
    }
}

// With identity shading a drawn pixel names its texel: sampled wall and
// floor pixels hold the texel the double-precision projection finds there,
// away from the edges of faces and squares. Within one texel, plus what the
// integer stepping documents: a wall column's texture row ends two rows late
// and a face whose right end is seen reaches its last texel one column after
// it (2.5 pixels' worth of texture along the wall), a floor span takes u one
// pixel late (1.5 pixels' worth). Samples lie within 8 squares and the
// middle 240 columns, where the walk and the floor pass reach every square.
TEST_F(Scene3D, WallAndFloorPixelsHoldTheTexelProjectedThere) {
    const int angles[] = {0, 1000, 4396, 9000, 13000};
    int checked = 0;
    for (uint32_t seed : {31u, 32u, 33u}) {
        sf::Scene s = plain("identity", seed);
        start(s);
        for (int angle : angles) {
            Engine_3D_map.camera.angle = uint32_t(angle) << 16;
            ASSERT_EQ(sf::Draw(g_world), 0);
            int wrong = 0;
            for (int y = 1; y < sf::kViewH - 1; y += 3)
                for (int x = 1; x < sf::kViewW - 1; x += 3) {
                    const int c = x - View_3D.centre_column, r = y - View_3D.horizon_row;
                    const sf::Hit h = sf::Cast(g_world.squares, s.map_w, s.map_h, c, r);
                    if (h.kind != 1 && h.kind != 2) continue;
                    if (h.number != 1 && h.number != 2) continue;
                    // Within the walk's reach (the view depth, less the squares the
                    // floor pass leaves out at the sides).
                    if (h.depth > 8.0 * 2 * sf::kSquare || std::abs(c) > 120) continue;
                    // Two pixels from any edge (edges of neighbouring polygons may
                    // take a pixel either way).
                    sf::Hit n[4];
                    bool inside = true;
                    for (int d = 0; d < 8 && inside; d++) {
                        const int k = d & 3, reach = d < 4 ? 1 : 2;
                        const sf::Hit e = sf::Cast(g_world.squares, s.map_w, s.map_h, c + reach * ((k == 0) - (k == 1)),
                                                   r + reach * ((k == 2) - (k == 3)));
                        if (d < 4) n[d] = e;
                        inside = e.kind == h.kind && e.square == h.square && e.face == h.face;
                    }
                    if (!inside) continue;
                    const bool by_u = h.number == 1;
                    const double coordinate = by_u ? h.u : h.v;
                    const auto along = [&](const sf::Hit& a, const sf::Hit& b) {
                        return std::fabs((by_u ? a.u - b.u : a.v - b.v) / 2);
                    };
                    const double per_pixel = std::max(along(n[0], n[1]), along(n[2], n[3]));
                    const double tolerance = 1 + (h.kind == 1 ? 2.5 : 1.5) * per_pixel;
                    const int texel = at(x, y) - (by_u ? 1 : 101);
                    checked++;
                    if (std::fabs(texel + 0.5 - coordinate) > tolerance + 0.5 && wrong++ < 5)
                        ADD_FAILURE() << "seed " << seed << " angle " << angle << " pixel (" << x << ", " << y
                                      << ") kind " << h.kind << " number " << int(h.number) << ": texel " << texel
                                      << ", projected " << coordinate << " +- " << tolerance;
                }
        }
        Free_lab_data();
    }
    EXPECT_GT(checked, 20000);
}

// A 12 x 12 map of open squares for the walk's rules.
sf::Scene small(uint8_t sorted = 0) {
    sf::Scene s = plain("small", 41);
    s.map_w = s.map_h = 12;
    s.sorted = sorted;
    return s;
}

TEST_F(Scene3D, WallFacesFollowTheNeighbourRules) {
    struct Case {
        const char* what;
        std::vector<std::vector<int>> squares;  // {column, row, byte 0}
        int camera_column;
        std::vector<std::vector<int>> faces;    // {column, row, side shade}
    };
    // Side shades 10 (N), 11 (W), 12 (S), 13 (E) name the faces.
    const Case cases[] = {
        {"a solid wall ahead shows its south face only", {{5, 5, 101}}, 5, {{5, 5, 12}}},
        {"two solid walls: no face between them", {{4, 5, 101}, {5, 5, 101}}, 5, {{4, 5, 12}, {5, 5, 12}}},
        {"a solid wall faces a see-through one, not the other way",
         {{4, 5, 101}, {5, 5, 103}},
         5,
         {{4, 5, 12}, {4, 5, 13}, {5, 5, 10}, {5, 5, 12}, {5, 5, 13}}},
        {"a see-through wall alone shows all four", {{5, 5, 103}}, 5, {{5, 5, 10}, {5, 5, 11}, {5, 5, 12}, {5, 5, 13}}},
        {"no face toward the map's edge", {{10, 0, 103}, {11, 4, 103}}, 10,
         {{10, 0, 11}, {10, 0, 12}, {10, 0, 13}, {11, 4, 10}, {11, 4, 11}, {11, 4, 12}}},
    };
    start(small());
    const int16_t shades[4] = {10, 11, 12, 13};
    std::memcpy(Engine_3D_map.side_shades, shades, sizeof shades);
    for (const Case& c : cases) {
        set_squares(c.squares);
        camera_at(c.camera_column, 9, 0);
        ASSERT_EQ(sf::Draw(g_world), 0);
        EXPECT_EQ(faces(), c.faces) << c.what;
    }
}

TEST_F(Scene3D, CeilingsGoIntoTheListOnlyWhenSorted) {
    for (uint8_t sorted = 0; sorted <= 1; sorted++) {
        start(small(sorted));
        set_squares({{5, 5, 0, 3}, {5, 6, 0, 3}, {4, 5, 101, 3}});
        camera_at(5, 9, 0);
        ASSERT_EQ(sf::Draw(g_world), 0);
        std::vector<std::vector<int>> ceilings;
        for (int32_t k = 0; k < R3D_key_count; k++) {
            const DrawListElement& e = *R3D_KeyElement(k);
            if ((e.kind & R3D_KIND_MASK) == 4) ceilings.push_back({e.column, e.row, e.number, e.x1, e.z1});
        }
        std::sort(ceilings.begin(), ceilings.end());
        const std::vector<std::vector<int>> expected = {{4, 5, 3, 4, 5}, {5, 5, 3, 5, 5}, {5, 6, 3, 5, 6}};
        EXPECT_EQ(ceilings, sorted ? expected : std::vector<std::vector<int>>{}) << int(sorted);
        Free_lab_data();
    }
}

TEST_F(Scene3D, TooManyCornersSkipTheElementsAndEmptyBoundsKeepTheFlag) {
    sf::Scene s = plain("corners", 51);
    s.map_w = s.map_h = 100;
    start(s);
    set_squares({{50, 40, 101}});
    camera_at(50, 50, 0);
    struct Case {
        uint32_t half_width, depth;
        int32_t corners;
        uint8_t flag;
    };
    // Facing north: columns 2W + 2, rows D + 2.
    const Case cases[] = {{36, 29, 2400, 0}, {23, 46, 2400, 1}, {10, 12, 23 * 15, 0}};
    for (const Case& c : cases) {
        Engine_3D_params.view_half_width = c.half_width;
        Engine_3D_params.view_depth = c.depth;
        g_world.pixels[96 * sf::kViewW + 180] = 0;
        ASSERT_EQ(sf::Draw(g_world), 0);
        EXPECT_EQ(R3D_scene.corner_count, c.corners) << c.half_width;
        EXPECT_EQ(+R3D_scene.too_many_corners, c.flag) << c.half_width;
        // The wall ten squares ahead: drawn unless the flag skips the elements.
        const uint8_t centre = at(180, 96);
        EXPECT_EQ(centre >= 1 && centre <= 65, c.flag == 0) << c.half_width << ": " << int(centre);
    }
    // Too many corners: floors are still probed, and the probe stays set
    // until a frame with an element phase.
    alignas(4) static PickProbe probe;
    probe = PickProbe{255, 0, 180, 150, 0, 0, 0, 0};
    ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
    Engine_3D_params.view_half_width = 23;
    Engine_3D_params.view_depth = 46;
    ASSERT_EQ(sf::Draw(g_world), 0);
    ASSERT_EQ(+R3D_scene.too_many_corners, 1);
    EXPECT_EQ(+probe.hit_type, 5);
    EXPECT_EQ(+Engine_3D_params.pick_probe, Game_ToGame(&probe));
    Engine_3D_params.view_half_width = 10;
    Engine_3D_params.view_depth = 12;
    ASSERT_EQ(sf::Draw(g_world), 0);
    EXPECT_EQ(+Engine_3D_params.pick_probe, 0u);
    // Bounds wholly outside the map: nothing but the background, the flag kept.
    R3D_scene.too_many_corners = 1;
    Engine_3D_map.camera.x = 80000;  // east of the map, facing north
    ASSERT_EQ(sf::Draw(g_world), 0);
    EXPECT_EQ(R3D_scene.corner_count, 0);
    EXPECT_EQ(+R3D_scene.too_many_corners, 1);
    EXPECT_EQ(std::count(std::begin(g_world.pixels), std::end(g_world.pixels), 250) +
                  std::count(std::begin(g_world.pixels), std::end(g_world.pixels), 251),
              std::ptrdiff_t(sizeof g_world.pixels));
}

TEST_F(Scene3D, PickProbeReportsTheNearestThingDrawnOverItsPixel) {
    alignas(4) static PickProbe probe;
    struct Case {
        const char* what;
        std::vector<std::vector<int>> squares;
        uint16_t x, y;
        int marker;  // -1: the colour drawn there without the probe
        uint8_t hit, entry, column, row;
    };
    const Case cases[] = {
        {"floor only", {}, 180, 150, 255, 5, 0, 6, 7},
        {"an object", {{5, 5, 1}}, 180, 110, 255, 1, 0, 6, 6},
        {"a translucent wall before the object", {{5, 5, 1}, {5, 7, 104}}, 180, 110, 255, 3, 0, 6, 8},
        {"a marker colour drawn there is not seen", {}, 180, 150, -1, 0, 0, 0, 0},
    };
    start(small());
    for (const Case& c : cases) {
        set_squares(c.squares);
        camera_at(5, 9, 0);
        // The frame without a probe, to see that the probe leaves it unchanged.
        ASSERT_EQ(sf::Draw(g_world), 0);
        const std::vector<uint8_t> plain_frame(std::begin(g_world.pixels), std::end(g_world.pixels));
        const uint8_t marker = uint8_t(c.marker < 0 ? at(c.x, c.y) : c.marker);
        probe = PickProbe{marker, 0, c.x, c.y, 9, 9, 9, 9};
        ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
        ASSERT_EQ(sf::Draw(g_world), 0);
        EXPECT_EQ(+probe.hit_type, c.hit) << c.what;
        EXPECT_EQ(+probe.entry, c.entry) << c.what;
        EXPECT_EQ(+probe.column, c.column) << c.what;
        EXPECT_EQ(+probe.row, c.row) << c.what;
        EXPECT_EQ(+Engine_3D_params.pick_probe, 0u) << c.what;
        // The pixel gets back the last colour seen there: a colour equal to
        // the marker is not seen, so that pixel keeps the background's.
        std::vector<uint8_t> expected = plain_frame;
        // (A translucent wall recolours the marker itself where its texel is 0.)
        if (c.marker < 0) expected[size_t(c.y) * sf::kViewW + c.x] = 251;
        if (c.hit == 3) expected[size_t(c.y) * sf::kViewW + c.x] = at(c.x, c.y);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), g_world.pixels)) << c.what;
    }
}

TEST_F(Scene3D, WallShadesWrapAndTheFarColourTakesOverBeyond63) {
    start(small());
    set_squares({{5, 6, 101}});
    camera_at(5, 9, 0);
    // Shading rows that show their level: the wall's centre pixel names the
    // shade it was drawn at (100 + level), or the far colour 7.
    uint8_t* rows = Game_ToHostAs<uint8_t>(sf::Shade_tables(g_world));
    for (int level = 0; level < 64; level++) std::memset(rows + level * 256, 100 + level, 256);
    struct Case {
        uint8_t depth_shade;
        int16_t side;
        int level;  // -1: the far colour
    };
    const Case cases[] = {
        {20, 0, 20}, {20, -5, 15},
        {100, 40, 0},   // 140 has bit 7: a negative byte, shade 0
        {30, 100, 0},   // 130 likewise
        {250, 10, 4},   // 260 wraps in the byte to 4
        {240, 0, 0},    // the depth shade alone negative
        {60, 10, -1},   // 70 lies beyond the shading range
        {100, 0, -1},
    };
    for (const Case& c : cases) {
        std::memset(Engine_3D_map.depth_shade_table, c.depth_shade, sizeof Engine_3D_map.depth_shade_table);
        for (int16_t& s : Engine_3D_map.side_shades) s = c.side;
        ASSERT_EQ(sf::Draw(g_world), 0);
        EXPECT_EQ(at(180, 96), c.level < 0 ? 7 : 100 + c.level) << int(c.depth_shade) << " " << c.side;
    }
}

TEST_F(Scene3D, NoAllocationInTwoHundredFramesAfterTheFirst) {
    sf::Scene s = plain("allocation", 13);
    s.groups = 6;
    s.npcs = 5;
    s.ceilings = 1;
    s.sorted = 1;
    s.walls = 5;
    start(s);
    ASSERT_EQ(sf::Draw(g_world), 0);
    alignas(4) static PickProbe probe;
    const uint64_t before = g_allocations;
    for (int k = 0; k < 200; k++) {
        sf::Place_camera(g_world, s, k);
        Engine_3D_map.camera.look_offset = int16_t(k % 50 - 25);
        if (k % 3 == 0) {
            probe = PickProbe{255, 0, uint16_t(k % 360), uint16_t(k % 192), 0, 0, 0, 0};
            ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
        }
        ASSERT_EQ(sf::Draw(g_world), 0);
        Update_animation_phases();
    }
    EXPECT_EQ(g_allocations - before, 0u);
    // The counting works: an allocation is seen.
    void* volatile p = std::malloc(16);
    EXPECT_EQ(g_allocations - before, 1u);
    std::free(p);
}

// The demo's dungeon: lab 1 and map 302 as demo_gen writes them, loaded by
// Load_lab_data, drawn from the party's square (10, 10) and after quarter
// turns. With identity shading each sampled wall and floor pixel is a texel
// of the generated 3DWALLS0 and 3DFLOOR0 graphic that the projection finds
// there, within the tolerance of the texel check above. The barred pillars
// (wall 2) are seen through and the brass sign lies on wall 1: not sampled.
TEST_F(Scene3D, TheDemoDungeonShowsItsGeneratedTextures) {
    demo_data::Tree tree;
    demo_data::Build_demo_tree(&tree);
    const std::string game = dir_ + "/game";
    std::string error;
    ASSERT_TRUE(demo_data::Write_tree_atomic(game, tree, &error)) << error;
    ASSERT_TRUE(sf::Mount(game));
    xld_writer::Library walls, floors;
    const auto& wall_bytes = tree.files.at("XLDLIBS/3DWALLS0.XLD");
    const auto& floor_bytes = tree.files.at("XLDLIBS/3DFLOOR0.XLD");
    ASSERT_TRUE(xld_writer::Parse(wall_bytes.data(), wall_bytes.size(), &walls));
    ASSERT_TRUE(xld_writer::Parse(floor_bytes.data(), floor_bytes.size(), &floors));
    // The map data of 302, and the lab it names.
    Free_lab_data();
    MapInfo = MapInfoRecord{};
    MapInfo.data_handle = Load_subfile(FT_MAP_DATA, demo_data::kDungeonMap);
    ASSERT_NE(MapInfo.data_handle, 0u);
    MapInfo.is_3d = 1;
    ASSERT_EQ(Load_lab_data(), 1);
    const uint8_t* map = Game_ToHostAs<const uint8_t>(MEM_GetPointer(MapInfo.data_handle));
    const int w = map[4], h = map[5];
    ASSERT_EQ(w, demo_data::kDungeonW);
    const uint32_t squares = MAP_HEADER_SIZE + MAP_NPC_RECORD_SIZE * ((map[0] | map[1] << 8) & MAP_FLAG_96_NPCS ? 96 : 32);
    sf::Scene s = plain("dungeon", 1);
    s.map_w = uint16_t(w);
    s.map_h = uint16_t(h);
    ASSERT_EQ(sf::Set_up(g_world, s), 0);
    g_world.squares.assign(map + squares, map + squares + size_t(w) * h * 3);
    std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), g_world.squares.data(), g_world.squares.size());
    std::memset(Engine_3D_map.depth_shade_table, 0, sizeof Engine_3D_map.depth_shade_table);
    const auto wall_texel = [&](int number, int u, int v) -> int {
        const LabWall& r = Lab_records.walls[number - 1];
        const xld_writer::Bytes& g = walls.subfiles.at(r.graphic - 1);
        return g.at(size_t(u) * r.graphic_height + size_t(v));
    };
    const auto floor_texel = [&](int number, int u, int v) -> int {
        const xld_writer::Bytes& g = floors.subfiles.at(Lab_records.floors[number - 1].graphic - 1);
        return g.at(size_t(63 - v) * 64 + size_t(u));
    };
    int checked = 0;
    for (int turn = 0; turn < 4; turn++) {
        camera_at(9, 9, turn * 4096);
        ASSERT_EQ(sf::Draw(g_world), 0);
        int wrong = 0;
        for (int y = 1; y < sf::kViewH - 1; y += 3)
            for (int x = 1; x < sf::kViewW - 1; x += 3) {
                const int c = x - View_3D.centre_column, r = y - View_3D.horizon_row;
                const sf::Hit hit = sf::Cast(g_world.squares, w, h, c, r);
                if ((hit.kind != 1 && hit.kind != 2) || !hit.number || (hit.kind == 1 && hit.number != 1)) continue;
                if (hit.depth > 8.0 * 2 * sf::kSquare || std::abs(c) > 120) continue;
                sf::Hit n[4];
                bool inside = true;
                for (int d = 0; d < 8 && inside; d++) {
                    const int k = d & 3, reach = d < 4 ? 1 : 2;
                    const sf::Hit e = sf::Cast(g_world.squares, w, h, c + reach * ((k == 0) - (k == 1)), r + reach * ((k == 2) - (k == 3)));
                    if (d < 4) n[d] = e;
                    inside = e.kind == hit.kind && e.square == hit.square && e.face == hit.face;
                }
                if (!inside) continue;
                const double per_u = std::max(std::fabs(n[0].u - n[1].u), std::fabs(n[2].u - n[3].u)) / 2;
                const double per_v = std::max(std::fabs(n[0].v - n[1].v), std::fabs(n[2].v - n[3].v)) / 2;
                const double k = hit.kind == 1 ? 2.5 : 1.5;
                const int u0 = int(std::floor(hit.u - 1 - k * per_u)), u1 = int(std::floor(hit.u + 1 + k * per_u));
                const int v0 = int(std::floor(hit.v - 1 - k * per_v)), v1 = int(std::floor(hit.v + 1 + k * per_v));
                if (hit.kind == 1 && u1 >= 20 && u0 <= 43 && v1 >= 26 && v0 <= 37) continue;  // the sign
                bool found = false;
                for (int u = std::max(u0, 0); u <= std::min(u1, 63) && !found; u++)
                    for (int v = std::max(v0, 0); v <= std::min(v1, 63) && !found; v++)
                        found = at(x, y) == (hit.kind == 1 ? wall_texel(hit.number, u, v) : floor_texel(hit.number, u, v));
                checked++;
                if (!found && wrong++ < 5)
                    ADD_FAILURE() << "turn " << turn << " pixel (" << x << ", " << y << ") kind " << hit.kind << " number "
                                  << int(hit.number) << ": colour " << int(at(x, y)) << ", projected (" << hit.u << ", "
                                  << hit.v << ")";
            }
    }
    EXPECT_GT(checked, 3000);
}

// An animated floor shows the frame its square's phase key selects, the
// key taken once (the low 16 bits of the square's address).
TEST_F(Scene3D, AnimatedFloorsTakeTheFrameOfTheirSquare) {
    start(small());
    set_squares({});
    std::vector<uint8_t>& m = g_world.squares;
    for (size_t i = 0; i < m.size(); i += 3) m[i + 1] = 4;  // floor 4: 4 frames, one phase per square
    std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), m.data(), m.size());
    camera_at(5, 10, 0);
    Update_animation_phases();
    alignas(4) static PickProbe probe;
    int checked = 0;
    for (int y = 110; y < sf::kViewH; y += 9)
        for (int x = 20; x < sf::kViewW; x += 23) {
            probe = PickProbe{0, 0, uint16_t(x), uint16_t(y), 0, 0, 0, 0};
            ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
            ASSERT_EQ(sf::Draw(g_world), 0);
            if (probe.hit_type != 5) continue;
            const uint32_t square = Engine_3D_map.map_squares +
                                    (uint32_t(probe.row - 1) * g_world.map_w + uint32_t(probe.column - 1)) * 3;
            const uint32_t frame = Get_animation_frame(0x08, 4, uint16_t(square));
            EXPECT_EQ((at(x, y) - 220) / 4, int(frame)) << x << " " << y;
            checked++;
        }
    EXPECT_GT(checked, 20);
}
