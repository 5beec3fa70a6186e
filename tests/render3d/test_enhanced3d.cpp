// The enhanced 3D view (draw_3dscene): output values and ratios, whole frames
// of the fixture lab at the basic output and at advanced factors, the copy
// into the game's view, the markers, the border extension, the viewpart copy,
// the overlay record handed on at the flip, the checks of the buffers, the
// wide polygon fill, the pick probe, the work arrays, and the demo dungeon
// presented by the platform in a whole process.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "render3d/enhanced3d.h"
#include "render3d/output3d.h"
#include "render3d/polygon.h"
#include "render3d/scene_fixture.h"
#include "src/data_fixture.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/sha256.h"
#include "demo_data.h"
#include "zk/opm.h"

// Allocations counted, and x86_malloc made to fail, through the linker's
// symbol wrapping (see tests/CMakeLists.txt).
uint64_t g_allocations = 0;
bool g_fail_game_heap = false;
extern "C" {
void* __real_malloc(size_t n);
void* __wrap_malloc(size_t n) {
    g_allocations++;
    return __real_malloc(n);
}
void* __real__Z10x86_mallocm(size_t n);
void* __wrap__Z10x86_mallocm(size_t n) {
    g_allocations++;
    return g_fail_game_heap ? nullptr : __real__Z10x86_mallocm(n);
}
}

namespace {

namespace sf = scene_fixture;

// ---- Output values ------------------------------------------------------------------

// 0 for the basic output, else the advanced factor.
void set_output(int factor) {
    Game_AdvancedScaling = factor ? 1 : 0;
    Scaler_ScaleFactor = factor ? factor : 1;
    Render_Width = factor ? 360 : 720;
    Render_Height = factor ? 240 : 480;
}

TEST(EnhancedOutput, RatiosReduceToTheScaleAndProjectLikeTheUnreducedOne) {
    struct Case {
        int factor;
        int32_t U, B, V, Bv;
    };
    const Case cases[] = {{0, 2, 1, 2, 1}, {1, 1, 1, 1, 1}, {2, 2, 1, 2, 1}, {3, 3, 1, 3, 1},
                          {4, 4, 1, 4, 1}, {5, 5, 1, 5, 1}, {6, 6, 1, 6, 1}};
    for (const Case& c : cases) {
        set_output(c.factor);
        EnhancedFrame3D f;
        ASSERT_TRUE(R3D_EnhancedFrameValues(0, 0, 360, 192, 96, 180, &f)) << c.factor;
        EXPECT_EQ(f.U, c.U) << c.factor;
        EXPECT_EQ(f.B, c.B) << c.factor;
        EXPECT_EQ(f.V, c.V) << c.factor;
        EXPECT_EQ(f.Bv, c.Bv) << c.factor;
    }
    // Sizes that keep a remainder: at most three halvings across, four down,
    // one 9 or 3, one 5.
    struct Reduction {
        int32_t n, d;
        int halvings;
        int32_t u, b;
    };
    const Reduction reductions[] = {{1000, 360, 3, 25, 9}, {800, 240, 4, 10, 3}, {1080, 360, 3, 3, 1},
                                    {2160, 360, 3, 6, 1},  {900, 240, 4, 15, 4}, {640, 360, 3, 16, 9}};
    for (const Reduction& r : reductions) {
        int32_t u, b;
        R3D_ReduceRatio(r.n, r.d, r.halvings, &u, &b);
        EXPECT_EQ(u, r.u) << r.n;
        EXPECT_EQ(b, r.b) << r.n;
        for (int64_t x = -70000; x <= 70000; x += 6997)
            for (int64_t z = 80; z < 90000; z = z * 3 + 7) {
                const int64_t P = 443;
                ASSERT_EQ((P * u) * x / (b * z), (P * r.n) * x / (r.d * z)) << r.n << " " << x << " " << z;
            }
    }
}

TEST(EnhancedOutput, WindowRowsAndTheBuffersThatMustHoldThem) {
    struct Case {
        int factor;
        int32_t x, y, w, h;
        bool drawn;
        int32_t sx, sy, sw, sh, stride, row_limit, last_row, copy_first, copy_rows;
    };
    const Case cases[] = {
        // The full-width window at the top: 720 x 384 from the buffer's start.
        {0, 0, 0, 360, 192, true, 0, 0, 720, 384, 800, 400, 383, 0, 192},
        // A bottom at row 190 is extended by a row, one at 192 not.
        {0, 0, 0, 360, 190, true, 0, 0, 720, 380, 800, 400, 380, 0, 191},
        // Truncating divisions at an odd factor.
        {3, 7, 11, 301, 150, true, 21, 33, 903, 450, 1080, 600, 483, 10, 152},
        {6, 0, 0, 360, 192, true, 0, 0, 2160, 1152, 2160, 1200, 1151, 0, 192},
        // 800 x 433 bytes do not fit 307,200; 193 rows do not fit 192.
        {0, 0, 24, 360, 192, false, 0, 48, 720, 384, 800, 400, 431, 23, 193},
        {0, 0, 10, 360, 182, false, 0, 20, 720, 364, 800, 400, 383, 9, 184},
        {2, 0, 24, 360, 168, false, 0, 48, 720, 336, 720, 400, 383, 23, 170},
    };
    for (const Case& c : cases) {
        set_output(c.factor);
        EnhancedFrame3D f;
        EXPECT_EQ(R3D_EnhancedFrameValues(c.x, c.y, c.w, c.h, c.h / 2, c.w / 2, &f), c.drawn) << c.factor << " " << c.y;
        EXPECT_EQ(f.sx, c.sx);
        EXPECT_EQ(f.sy, c.sy);
        EXPECT_EQ(f.sw, c.sw);
        EXPECT_EQ(f.sh, c.sh);
        EXPECT_EQ(f.stride, c.stride);
        EXPECT_EQ(f.row_limit, c.row_limit);
        EXPECT_EQ(f.last_row, c.last_row);
        EXPECT_EQ(f.copy_first, c.copy_first);
        EXPECT_EQ(f.copy_rows, c.copy_rows);
    }
    set_output(0);
}

// ---- Frames ---------------------------------------------------------------------------

constexpr int kGuard = 4096;
constexpr uint32_t kBufferMax = 36 * DISPLAY_ORIGINAL_HALF;  // factor 6
constexpr uint8_t kUnwritten = 0xC3;

class Enhanced3D : public data_test::DataDir {
protected:
    static inline uint8_t* buffer_block = nullptr;  // guard, drawing buffer, guard (game heap)
    static inline std::vector<uint8_t> copy_block;  // guard, viewpart buffer, guard

    void SetUp() override {
        DataDir::SetUp();
        ASSERT_TRUE(sf::Install(dir_, lab_writer::Build(sf::Lab()), sf::Walls(), sf::Objects(), sf::Floors()));
        Init_animation_phases();
        if (!buffer_block) buffer_block = static_cast<uint8_t*>(x86_malloc(kGuard + kBufferMax + kGuard));
        ASSERT_NE(buffer_block, nullptr);
        copy_block.assign(kGuard + DISPLAY_ORIGINAL_HALF + kGuard, kUnwritten);
        std::memset(buffer_block, kUnwritten, kGuard + kBufferMax + kGuard);
        Game_OverlayDraw = _overlay_info_{0, buffer(), copy(), 0, 0, 0, 0, 0, 0, 0, 0};
        Game_UseEnhanced3DEngine = 1;
        set_output(0);
    }
    void TearDown() override {
        Game_UseEnhanced3DEngine = 0;
        set_output(0);
        Game_OverlayDraw = _overlay_info_{};
        Game_OverlayDraw.state = -1;
        Free_lab_data();
        if (g_world.square_block) MEM_FreeMemory(g_world.square_block);
        g_world.square_block = 0;
        if (MapInfo.data_handle) MEM_KillMemory(MapInfo.data_handle);
        MapInfo = MapInfoRecord{};
        Engine_3D_params = {};
        DataDir::TearDown();
    }
    static uint8_t* buffer() { return buffer_block + kGuard; }
    static uint8_t* copy() { return copy_block.data() + kGuard; }
    static bool guards_intact() {
        for (int i = 0; i < kGuard; i++)
            if (buffer_block[i] != kUnwritten || buffer_block[kGuard + kBufferMax + i] != kUnwritten ||
                copy_block[size_t(i)] != kUnwritten || copy_block[size_t(kGuard) + DISPLAY_ORIGINAL_HALF + i] != kUnwritten)
                return false;
        return true;
    }
    void start(const sf::Scene& s) {
        ASSERT_TRUE(sf::Load_lab(s.map_w, s.map_h));
        ASSERT_EQ(sf::Set_up(g_world, s), 0);
        sf::Place_camera(g_world, s, 0);
    }
    // The output values of the fixture's 360 x 192 view at (0, 0).
    static EnhancedFrame3D frame_values() {
        EnhancedFrame3D f;
        EXPECT_TRUE(R3D_EnhancedFrameValues(0, 0, int32_t(Engine_3D_params.view_width), View_3D.rows,
                                            View_3D.horizon_row, View_3D.centre_column, &f));
        return f;
    }
    static sf::World g_world;
};
sf::World Enhanced3D::g_world;

sf::Scene plain(const char* name, uint32_t seed) {
    return sf::Scene{name, seed, 40, 40, 2, 0, 0, 0, 0, 12, 0, 0, 1, 0, 0, 0, 0, 0};
}
template <typename Change>
sf::Scene with(sf::Scene s, Change change) {
    change(s);
    return s;
}
// The scenes of the game-resolution goldens that reach every kind of element.
std::vector<sf::Scene> scenes() {
    return {plain("plain", 11),
            with(plain("see_through", 12), [](sf::Scene& s) { s.walls = 4; }),
            with(plain("objects", 13), [](sf::Scene& s) { s.groups = 6; s.npcs = 5; s.frames = 3; }),
            with(plain("sorted_ceilings", 24), [](sf::Scene& s) { s.ceilings = 1; s.sorted = 1; s.groups = 4; }),
            with(plain("looking_up", 26), [](sf::Scene& s) { s.look = 60; s.ceilings = 2; s.walls = 4; }),
            with(plain("looking_down", 27), [](sf::Scene& s) { s.look = -80; s.ceilings = 2; s.groups = 2; }),
            with(plain("far_colour", 16), [](sf::Scene& s) { s.far = 1; s.walls = 7; s.depth = 20; s.frames = 2; })};
}

TEST_F(Enhanced3D, GoldenFramesAtTheBasicOutputAndAdvancedFactors) {
    struct Golden {
        int factor;
        const char* sha256;
    };
    const Golden goldens[] = {
        {0, "4b55ef4bb772e59c0f2e1ecc0f2824325b8be1d1b44050d137a21f4b4cbe1cda"},
        {2, "ae08cd3b5fb7c9a39332785f68e23610d8a389b23fe119897228883187e8fc9c"},
        {3, "a7d669bdc01c37b45086c6f401e89d02ff8de68822e11c51bcba0d6c144f089a"},
        {4, "027ed6fded3e8a244c8ebf1080a2b641b01142bcf92a9b0937a167960ed20798"},
    };
    for (const Golden& g : goldens) {
        set_output(g.factor);
        sha256::Hasher hash;
        for (const sf::Scene& s : scenes()) {
            start(s);
            const EnhancedFrame3D f = frame_values();
            for (int k = 0; k < s.frames; k++) {
                sf::Place_camera(g_world, s, k);
                ASSERT_EQ(sf::Draw(g_world), 0) << s.name;
                hash.add(buffer(), size_t(f.stride) * size_t(f.last_row + 1));
            }
            Free_lab_data();
        }
        ASSERT_TRUE(guards_intact()) << g.factor;
        EXPECT_EQ(hash.hex(), g.sha256) << "factor " << g.factor;
    }
}

// Draws frame k of the scene with the game-resolution renderer; returns the view.
std::vector<uint8_t> game_frame(sf::World& w, const sf::Scene& s, int k) {
    Game_UseEnhanced3DEngine = 0;
    sf::Place_camera(w, s, k);
    EXPECT_EQ(sf::Draw(w), 0);
    Game_UseEnhanced3DEngine = 1;
    return std::vector<uint8_t>(w.pixels, w.pixels + sizeof w.pixels);
}

// At advanced factor 1 the output is the game's own 360 x 240 screen: the
// same projection, bounds and pixels as the game-resolution renderer. Floors
// and ceilings take floor 2, whose texels do not depend on u: the two
// renderers' rules for a late u differ once a span steps more than one texel
// per pixel.
TEST_F(Enhanced3D, FactorOneDrawsWhatTheGameResolutionRendererDraws) {
    set_output(1);
    for (const sf::Scene& s : scenes()) {
        start(s);
        for (size_t i = 0; i < g_world.squares.size(); i += 3) {
            g_world.squares[i + 1] = 2;
            if (g_world.squares[i + 2] && g_world.squares[i + 2] != 3) g_world.squares[i + 2] = 2;
        }
        std::memcpy(Game_ToHost(MEM_GetPointer(g_world.square_block)), g_world.squares.data(), g_world.squares.size());
        const EnhancedFrame3D f = frame_values();
        ASSERT_EQ(f.stride, 360);
        for (int k = 0; k < s.frames; k++) {
            const std::vector<uint8_t> expected = game_frame(g_world, s, k);
            sf::Place_camera(g_world, s, k);
            ASSERT_EQ(sf::Draw(g_world), 0);
            size_t differ = 0;
            for (size_t i = 0; i < expected.size(); i++) differ += buffer()[i] != expected[i];
            EXPECT_EQ(differ, 0u) << s.name << " frame " << k;
        }
        Free_lab_data();
    }
}

// After each frame the game's view is the buffer sampled at the points of an
// exact division, apart from the markers, which stand in row h - 2.
TEST_F(Enhanced3D, GameViewIsAPointSampleOfTheBufferAndCarriesTheMarkers) {
    for (int factor : {0, 2, 3, 4}) {
        set_output(factor);
        for (const sf::Scene& s : {scenes()[2], scenes()[4]}) {
            start(s);
            const EnhancedFrame3D f = frame_values();
            sf::Place_camera(g_world, s, 0);
            ASSERT_EQ(sf::Draw(g_world), 0);
            const int w = sf::kViewW, h = sf::kViewH;
            size_t differ = 0;
            for (int k = 0; k < h; k++)
                for (int c = 0; c < w; c++) {
                    const uint8_t got = g_world.pixels[k * w + c];
                    if (k == h - 2 && c >= 1 && c <= 8) {
                        EXPECT_EQ(got, 0x13 + c - 1);
                    } else if (k == h - 2 && c >= w - 10 && c <= w - 3) {
                        EXPECT_EQ(got, 0x1F + c - (w - 10));
                    } else {
                        const int64_t row = int64_t(k) * f.sh / h, column = int64_t(c) * f.sw / w;
                        differ += got != buffer()[row * f.stride + column];
                    }
                }
            EXPECT_EQ(differ, 0u) << s.name << " factor " << factor;
            Free_lab_data();
        }
    }
}

// A window at (0, 0) of the basic output: nothing above or left (the bytes
// right of 720 stay), a bottom at row 190 extended by a copy of the last row,
// one at 192 not.
TEST_F(Enhanced3D, ExtensionRowsAtTheTopLeftWindow) {
    for (int rows : {192, 190}) {
        const sf::Scene s = plain("extension", 11);
        start(s);
        ASSERT_EQ(R3D_SetViewSize(sf::kViewW, uint16_t(rows)), 0);
        std::memset(buffer(), kUnwritten, kBufferMax);
        ASSERT_EQ(sf::Draw(g_world), 0);
        const int sh = rows * 2;
        for (int r = 0; r < sh + 2; r++)
            for (int c = 720; c < 800; c++) ASSERT_EQ(buffer()[r * 800 + c], kUnwritten) << r << " " << c;
        if (rows == 192) {
            for (int c = 0; c < 800; c++) ASSERT_EQ(buffer()[384 * 800 + c], kUnwritten) << c;
        } else {
            EXPECT_EQ(std::memcmp(buffer() + sh * 800, buffer() + (sh - 1) * 800, 720), 0);
            for (int c = 0; c < 800; c++) ASSERT_EQ(buffer()[(sh + 1) * 800 + c], kUnwritten) << c;
        }
        EXPECT_EQ(Game_OverlayDraw.out_height, sh);
        Free_lab_data();
    }
}

// A 300 x 150 view at (20, 10) of a 360 x 240 screen.
class Windowed : public Enhanced3D {
protected:
    alignas(8) static inline uint8_t screen_pixels[360 * 240];
    alignas(8) static inline OPM screen;
    void place(int x, int y, int w, int h) {
        ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&screen), Game_ToGame(screen_pixels)), 1);
        for (int i = 0; i < 360 * 240; i++) screen_pixels[i] = uint8_t(i % 251);
        OPM_CreateVirtualOPM(Game_ToGame(&screen), Game_ToGame(&g_world.opm), x, y, w, h);
        ASSERT_EQ(R3D_SetViewSize(uint16_t(w), uint16_t(h)), 0);
    }
};

TEST_F(Windowed, BordersViewpartRowsAndTheRecordHandedOnAtTheFlip) {
    start(plain("window", 12));
    place(20, 10, 300, 150);
    ASSERT_EQ(sf::Draw(g_world), 0);
    // Basic output: (40, 20), 600 x 300.
    const _overlay_info_ drawn = Game_OverlayDraw;
    EXPECT_EQ(drawn.state, 1);
    EXPECT_EQ(drawn.x, 20);
    EXPECT_EQ(drawn.y, 10);
    EXPECT_EQ(drawn.width, 300);
    EXPECT_EQ(drawn.height, 150);
    EXPECT_EQ(drawn.out_x, 40);
    EXPECT_EQ(drawn.out_y, 20);
    EXPECT_EQ(drawn.out_width, 600);
    EXPECT_EQ(drawn.out_height, 300);
    const auto at = [](int x, int y) { return buffer()[y * 800 + x]; };
    for (int c = 39; c <= 640; c++) {
        const int inside = c < 40 ? 40 : c > 639 ? 639 : c;
        ASSERT_EQ(at(c, 19), at(inside, 20)) << c;   // the row above and its corners
        ASSERT_EQ(at(c, 320), at(inside, 319)) << c; // the row below and its corners
        ASSERT_EQ(at(c, 18), kUnwritten) << c;
        ASSERT_EQ(at(c, 321), kUnwritten) << c;
    }
    for (int r = 20; r < 320; r++) {
        ASSERT_EQ(at(39, r), at(40, r)) << r;
        ASSERT_EQ(at(640, r), at(639, r)) << r;
        ASSERT_EQ(at(38, r), kUnwritten) << r;
        ASSERT_EQ(at(641, r), kUnwritten) << r;
    }
    // The markers in the screen, then rows 9 to 160 copied whole.
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(screen_pixels[(10 + 148) * 360 + 21 + i], 0x13 + i);
        EXPECT_EQ(screen_pixels[(10 + 148) * 360 + 20 + 290 + i], 0x1F + i);
    }
    for (int r = 0; r < 192; r++) {
        const bool copied = r >= 9 && r <= 160;
        for (int c = 0; c < 360; c++)
            ASSERT_EQ(copy()[r * 360 + c], copied ? screen_pixels[r * 360 + c] : kUnwritten) << r << " " << c;
    }
    // The flip hands the record on and moves the drawing to the other halves.
    static uint8_t viewpart[2][DISPLAY_ORIGINAL_HALF];
    uint8_t* const kept_overlay[2] = {Game_ScreenViewpartOverlay[0], Game_ScreenViewpartOverlay[1]};
    uint8_t* const kept_original[2] = {Game_ScreenViewpartOriginal[0], Game_ScreenViewpartOriginal[1]};
    Game_ScreenViewpartOverlay[0] = buffer();
    Game_ScreenViewpartOverlay[1] = buffer() + DISPLAY_OVERLAY_HALF;
    Game_ScreenViewpartOriginal[0] = copy();
    Game_ScreenViewpartOriginal[1] = viewpart[1];
    Game_UseEnhanced3DEngineNewValue = 1;
    Display_DisplayStartChanged();
    EXPECT_EQ(std::memcmp(&Game_OverlayDisplay, &drawn, sizeof drawn), 0);
    EXPECT_EQ(Game_OverlayDraw.state, 0);
    EXPECT_EQ(Game_OverlayDraw.draw_buffer, buffer() + DISPLAY_OVERLAY_HALF);
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, viewpart[1]);
    EXPECT_EQ(Display_OverlayFlags(screen_pixels, Game_OverlayDisplay), 7);
    Game_ScreenViewpartOverlay[0] = kept_overlay[0];
    Game_ScreenViewpartOverlay[1] = kept_overlay[1];
    Game_ScreenViewpartOriginal[0] = kept_original[0];
    Game_ScreenViewpartOriginal[1] = kept_original[1];
    Game_OverlayDisplay = _overlay_info_{};
    Game_OverlayDisplay.state = -1;
}

// The demo's lab 1 and map 302 drawn enhanced by a whole-process test game
// (prog_enhanced3d_game) in a demo game directory, copied and flipped: the
// picture the renderer presents is, inside the 3D window, the drawing buffer
// of Game_OverlayDisplay through the palette and, outside it and where a
// window was drawn over the view, the page.
using EnhancedProcess = data_test::DataDir;
TEST_F(EnhancedProcess, TheDemoDungeonPresentedThroughThePlatform) {
    demo_data::Tree tree;
    demo_data::Build_demo_tree(&tree);
    const std::string game = dir_ + "/game";
    std::string error;
    ASSERT_TRUE(demo_data::Write_tree_atomic(game, tree, &error)) << error;
    const auto r = child_process::run(std::string(kx_build::test_bin_dir()) + "/prog_enhanced3d_game", "", "", game);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "frame 0 shown\nframe 1 shown\n") << r.err;
}

// A window whose drawing would pass the buffer's end, or whose rows would
// pass the viewpart buffer's 192, draws nothing and leaves the record.
TEST_F(Windowed, WindowsBeyondTheBuffersDrawNothing) {
    struct Case {
        int factor, x, y, w, h;
    };
    const Case cases[] = {{0, 0, 24, 360, 192}, {0, 0, 10, 360, 182}, {2, 0, 24, 360, 168}};
    start(plain("refused", 12));
    for (const Case& c : cases) {
        set_output(c.factor);
        place(c.x, c.y, c.w, c.h);
        const std::vector<uint8_t> before(screen_pixels, screen_pixels + sizeof screen_pixels);
        ASSERT_EQ(sf::Draw(g_world), 0);
        EXPECT_EQ(Game_OverlayDraw.state, 0) << c.y;
        EXPECT_EQ(Game_OverlayDraw.out_width, 0) << c.y;
        EXPECT_TRUE(std::equal(before.begin(), before.end(), screen_pixels)) << c.y;
        size_t written = 0;
        for (uint32_t i = 0; i < kBufferMax; i++) written += buffer()[i] != kUnwritten;
        for (uint32_t i = 0; i < DISPLAY_ORIGINAL_HALF; i++) written += copy()[i] != kUnwritten;
        EXPECT_EQ(written, 0u) << c.y;
    }
}

// The probe's game pixel maps to (W x 359 / 360, H x 191 / 240) from the view
// origin and finds what the game-resolution renderer finds there.
TEST_F(Enhanced3D, PickProbeReportsWhatTheGameResolutionRendererReports) {
    alignas(4) static PickProbe probe;
    const sf::Scene s = with(plain("pick", 13), [](sf::Scene& x) { x.groups = 6; x.npcs = 5; x.ceilings = 1; x.sorted = 1; });
    start(s);
    const int points[][2] = {{359, 191}, {0, 0}, {180, 96}, {200, 150}, {90, 40}, {300, 120}};
    int hits = 0;
    for (int factor : {0, 2, 3, 4}) {
        set_output(factor);
        for (int k = 0; k < 3; k++)
            for (const auto& p : points) {
                PickProbe results[2];
                for (int enhanced = 0; enhanced <= 1; enhanced++) {
                    Game_UseEnhanced3DEngine = enhanced;
                    probe = PickProbe{0xFE, 0, uint16_t(p[0]), uint16_t(p[1]), 0, 0, 0, 0};
                    ASSERT_EQ(R3D_SetPickPoint(Game_ToGame(&probe)), 0);
                    sf::Place_camera(g_world, s, k);
                    ASSERT_EQ(sf::Draw(g_world), 0);
                    results[enhanced] = probe;
                    EXPECT_EQ(uint32_t(Engine_3D_params.pick_probe), 0u);
                }
                EXPECT_EQ(std::memcmp(&results[0].hit_type, &results[1].hit_type, 4), 0)
                    << "factor " << factor << " frame " << k << " at " << p[0] << "," << p[1] << ": "
                    << int(results[0].hit_type) << " vs " << int(results[1].hit_type);
                hits += results[1].hit_type != 0;
            }
    }
    EXPECT_GT(hits, 40);
}

// The work arrays are made at the first frame that needs them and kept;
// x86_malloc failing for a larger output draws nothing and leaves the record.
TEST_F(Enhanced3D, WorkArraysAreKeptAndAFailedAllocationDrawsNothing) {
    const sf::Scene s = with(plain("allocation", 13), [](sf::Scene& x) { x.groups = 6; x.npcs = 5; x.walls = 5; });
    start(s);
    set_output(4);
    ASSERT_EQ(sf::Draw(g_world), 0);
    const uint64_t before = g_allocations;
    for (int k = 0; k < 40; k++) {
        set_output(k % 3 == 0 ? 0 : k % 3 == 1 ? 2 : 4);
        sf::Place_camera(g_world, s, k);
        ASSERT_EQ(sf::Draw(g_world), 0);
    }
    EXPECT_EQ(g_allocations - before, 0u);
    // Factor 6 needs larger arrays.
    set_output(6);
    Game_OverlayDraw.state = 0;
    Game_OverlayDraw.out_width = 0;
    std::memset(buffer(), kUnwritten, kBufferMax);
    std::memset(copy(), kUnwritten, DISPLAY_ORIGINAL_HALF);
    std::memset(g_world.pixels, 0x44, sizeof g_world.pixels);
    g_fail_game_heap = true;
    ASSERT_EQ(sf::Draw(g_world), 0);
    g_fail_game_heap = false;
    EXPECT_EQ(Game_OverlayDraw.state, 0);
    EXPECT_EQ(Game_OverlayDraw.out_width, 0);
    size_t written = 0;
    for (uint32_t i = 0; i < kBufferMax; i++) written += buffer()[i] != kUnwritten;
    for (uint32_t i = 0; i < DISPLAY_ORIGINAL_HALF; i++) written += copy()[i] != kUnwritten;
    for (uint8_t p : g_world.pixels) written += p != 0x44;
    EXPECT_EQ(written, 0u);
    // Then it draws.
    ASSERT_EQ(sf::Draw(g_world), 0);
    EXPECT_EQ(Game_OverlayDraw.state, 1);
    EXPECT_EQ(Game_OverlayDraw.out_width, 2160);
    EXPECT_TRUE(guards_intact());
}

// ---- The wide polygon fill -----------------------------------------------------------

// A factor-6 output (2160 x 1152) over the drawing buffer, with its own tables.
struct WideOutput {
    std::vector<int32_t> edges = std::vector<int32_t>(2 * 1201);
    std::vector<EdgeRecord> records = std::vector<EdgeRecord>(2 * 1201);
    Output3D o{};
    explicit WideOutput(uint8_t* pixels) {
        o.pixels = Game_ToGame(pixels);
        o.width = 2160;
        o.rows = 1152;
        o.stride = 2160;
        o.centre_column = 1080;
        o.horizon_row = 576;
        o.left = -1080;
        o.right = 1079;
        o.top = -576;
        o.bottom = 575;
        o.col_mul = 443 * 6;
        o.row_mul = 430 * 6;
        o.col_div = o.row_div = 1;
        o.screen_w = 2160;
        o.screen_h = 1440;
        o.wide = 1;
        o.edge_rows = 1201;
        o.left_edges = edges.data();
        o.right_edges = edges.data() + 1201;
        o.left_records = records.data();
        o.right_records = records.data() + 1201;
        R3D_enhanced_output = &o;
    }
    ~WideOutput() { R3D_enhanced_output = nullptr; }
};

// Vertices far beyond 16 bits and clip products beyond 32 still give the
// exact polygon: a square around the view fills all of it, a triangle
// cut by the diagonal x = y fills exactly the pixels on and below it.
TEST(EnhancedFill, VerticesBeyondSixteenBitsAndClipProductsBeyondThirtyTwo) {
    uint8_t* pixels = static_cast<uint8_t*>(x86_malloc(2160 * 1152));
    ASSERT_NE(pixels, nullptr);
    {
        WideOutput wide(pixels);
        std::memset(pixels, 0, 2160 * 1152);
        PolygonVertex* v = R3D_polygon_vertices[0];
        v[0] = {-50000, -50000};
        v[1] = {50000, -50000};
        v[2] = {50000, 50000};
        v[3] = {-50000, 50000};
        R3D_polygon_colour = 9;
        R3D_FillPolygon(4);
        size_t filled = 0;
        for (int i = 0; i < 2160 * 1152; i++) filled += pixels[i] == 9;
        EXPECT_EQ(filled, size_t(2160) * 1152);

        std::memset(pixels, 0, 2160 * 1152);
        v[0] = {-70000, -70000};
        v[1] = {70000, 70000};
        v[2] = {-70000, 70000};
        R3D_FillPolygon(3);
        size_t wrong = 0;
        for (int y = -576; y <= 575; y++)
            for (int x = -1080; x <= 1079; x++) {
                if (x == y || x == y + 1 || x == y - 1) continue;  // the edge itself
                wrong += (pixels[(y + 576) * 2160 + x + 1080] == 9) != (y > x);
            }
        EXPECT_EQ(wrong, 0u);
    }
    x86_free(pixels);
}

}  // namespace
