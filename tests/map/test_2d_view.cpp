// The 2D view: depth-ordered redraw, figure rectangles and keys, the redraw
// queue, the eased scroll, square drawing with its debug marks, and a seeded
// run checked against a reference rendering.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "map/map2d_fixture.h"
#include "zk/dsa.h"
#include "zk/opm.h"

using namespace map2d_test;

namespace {

// Tile set 1: icon 2 grass (colour 10), icon 3 a layer-k overlay (colour 50)
// chosen per test, icon 4 an animated underlay of 3 frames (colours 60-62),
// icon 5 an overlay with bit 21 (colour 70).
class View : public Map2DTest {
protected:
    void world(uint16_t w, uint16_t h, uint32_t overlay_flags = 0, std::vector<Square> squares = {}) {
        std::vector<IconData> icons = {{icon_flags(0), 0, 1, 0},
                                       {overlay_flags, 1, 1, 0},
                                       {icon_flags(0), 2, 3, 0},
                                       {icon_flags(0, 1u << 21), 5, 1, 0}};
        Bytes g;
        for (uint8_t c : {10, 50, 60, 61, 62, 70}) {
            Bytes s = solid(c);
            g.insert(g.end(), s.begin(), s.end());
        }
        write_tile_set(1, icons, g);
        if (squares.empty()) squares.assign(size_t(w) * h, Square{2, 0});
        make_map(w, h, 1, squares);
    }
    void set(std::vector<Square>& sq, uint16_t w, int x, int y, Square s) { sq[size_t(y) * w + x] = s; }
};

TEST_F(View, FigureRectangleKeyAndMarkedSquares) {
    world(40, 30);
    start_view();
    ASSERT_EQ(uint32_t(view_scroll_buffer.view_x), 0u);
    // Scribble over three squares; only those under the figure come back.
    const uint32_t buf = Game_ToGame(&view_scroll_buffer) + offsetof(ScrollBuffer, buffer_map);
    for (int sx : {4, 5}) OPM_FillBox(buf, sx * 16, 5 * 16, 16, 16, 99);
    OPM_FillBox(buf, 4 * 16, 6 * 16, 16, 16, 99);
    Figure2D* f = figure(64, 111, 16, 32, 0);  // transparent: only the squares show
    Add_2D_figure(addr(f));
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(f->sort_key, 148);
    ASSERT_EQ(view_rectangle_count, 1);
    const ViewRectangle& r = view_rectangles[0];
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{4, 5, 5, 7}));
    EXPECT_EQ(view_pixel(4 * 16 + 3, 5 * 16 + 3), 10);
    EXPECT_EQ(view_pixel(4 * 16 + 3, 6 * 16 + 3), 10);
    EXPECT_EQ(view_pixel(5 * 16 + 3, 5 * 16 + 3), 99);
    for (auto& row : view_changed_squares)
        for (uint8_t b : row) EXPECT_EQ(b, 0);
}

// A 16 x 32 figure (colour 99) standing on square (5, 6) against an overlay
// of layer k on its own square or the square above.
TEST_F(View, LayersAgainstAFigure) {
    struct Case {
        int layer, dy;  // overlay square (5, 6 + dy)
        uint8_t seen;   // pixel where figure and overlay meet
    } cases[] = {{0, 0, 99}, {1, 0, 50}, {1, -1, 99}, {2, -1, 50}, {3, 0, 50}, {3, -1, 50}, {0, -1, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " dy " << c.dy);
        restart();
        std::vector<Square> sq(40 * 30, Square{2, 0});
        set(sq, 40, 5, 6 + c.dy, Square{2, 3});
        world(40, 30, icon_flags(c.layer), sq);
        start_view();
        Add_2D_figure(addr(figure(5 * 16, 6 * 16 + 15, 16, 32, 99)));
        Claim_2D_icons();
        Redraw_2D_view();
        Release_2D_icons();
        EXPECT_EQ(view_pixel(5 * 16 + 8, (6 + c.dy) * 16 + 8), c.seen);
    }
}

TEST_F(View, OverlayNeverBeforeItsUnderlay) {
    std::vector<Square> sq(40 * 30, Square{2, 0});
    set(sq, 40, 3, 2, Square{6, 3});
    std::vector<IconData> icons = {{icon_flags(0), 0, 1, 0}, {icon_flags(0), 1, 1, 0}, {icon_flags(0), 0, 1, 0},
                                   {icon_flags(0), 0, 1, 0}, {icon_flags(2), 0, 1, 0}};
    write_tile_set(1, icons, solid(10));
    make_map(40, 30, 1, sq);
    start_view();
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_square_table[4][3][2][0], 6);
    EXPECT_EQ(view_square_table[4][3][2][1], 3);
    EXPECT_EQ(view_square_table[2][3][0][1], 0);
}

TEST_F(View, FigureOrderByKeyThenYThenX) {
    world(40, 30);
    start_view();
    Figure2D* right = figure(100, 95, 16, 16, 1);
    Figure2D* left = figure(80, 95, 16, 16, 2);
    Figure2D* lower = figure(64, 95, 16, 16, 3);
    Figure2D* higher = figure(65, 94, 15, 16, 4);  // same key, one pixel higher
    for (Figure2D* f : {right, left, lower, higher}) Add_2D_figure(addr(f));
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_figures[0], addr(higher));
    EXPECT_EQ(view_figures[1], addr(lower));
    EXPECT_EQ(view_figures[2], addr(left));
    EXPECT_EQ(view_figures[3], addr(right));
    // The lower one is drawn later, over the higher one.
    EXPECT_EQ(view_pixel(70, 90), 3);
}

TEST_F(View, AnimatedAndHiddenIcons) {
    std::vector<Square> sq(40 * 30, Square{2, 0});
    set(sq, 40, 1, 1, Square{4, 0});
    set(sq, 40, 2, 1, Square{2, 5});
    world(40, 30, 0, sq);
    start_view();
    for (uint16_t phase = 0; phase < 4; phase++) {
        map2d_test::set_animation_phase(phase);
        Claim_2D_icons();
        Redraw_2D_view();
        Release_2D_icons();
        EXPECT_EQ(view_pixel(16 + 5, 16 + 5), 60 + phase % 3) << "the animated underlay follows its frame";
        EXPECT_EQ(view_pixel(32 + 5, 16 + 5), 10) << "bit 21 is never drawn";
    }
}

TEST_F(View, FiguresOutsideAndFullTables) {
    world(40, 30);
    start_view();
    Figure2D* far = figure(600, 400, 16, 16, 9);
    Add_2D_figure(addr(far));
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_rectangle_count, 1) << "queued for the next update";
    EXPECT_GE(int16_t(far->sort_key), 384);

    view_figure_count = 0;
    Figure2D* f = figure(0, 15, 16, 16, 9);
    for (int i = 0; i < 121; i++) Add_2D_figure(addr(f));
    EXPECT_EQ(view_figure_count, 120);
    view_rectangle_count = 0;
    for (int i = 0; i < 161; i++) Queue_2D_view_redraw(1, 1, 1, 1);
    EXPECT_EQ(view_rectangle_count, 160);
    const ViewRectangle r = view_rectangles[0];
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{0, 0, 1, 1}));

    // A full queue: the figure is drawn, but neither queued nor marked.
    view_figure_count = 0;
    Add_2D_figure(addr(figure(32, 47, 16, 16, 77)));
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_pixel(36, 40), 77);
    EXPECT_EQ(view_rectangle_count, 1);
}

TEST_F(View, QueuedRectanglesAreClippedAsSignedValues) {
    world(40, 30);
    start_view();
    const uint32_t buf = Game_ToGame(&view_scroll_buffer) + offsetof(ScrollBuffer, buffer_map);
    OPM_FillBox(buf, 0, 0, 32, 32, 99);
    Queue_2D_view_redraw(0, 0, 2, 1);      // {-1 as u16, -1, 1, 0}: nothing in the view
    Queue_2D_view_redraw(0, 1, 1, 1);      // {-1, 0, 0, 1}: nothing
    Queue_2D_view_redraw(1, 2, 1, 1);      // square (0, 1)
    Queue_2D_view_redraw(20, 10, 60, 60);  // reaches past the view
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_pixel(3, 3), 99);
    EXPECT_EQ(view_pixel(3, 19), 10);
    EXPECT_EQ(view_pixel(19, 19), 99);
}

TEST_F(View, FrameOutsideItsGraphicsIsNotDrawn) {
    world(40, 30);
    start_view();
    Figure2D* f = figure(32, 47, 16, 16, 77);
    f->frame_offset = 1;  // one byte past the block at its end
    Add_2D_figure(addr(f));
    Claim_2D_icons();
    Redraw_2D_view();
    Release_2D_icons();
    EXPECT_EQ(view_pixel(36, 40), 10);
}

TEST_F(View, EasedScrollAndCameraLock) {
    world(100, 100);
    party_pixel_x = 164;
    party_pixel_y = 104;
    start_view();
    EXPECT_EQ(view_scroll_x, 0);
    party_pixel_x += 100;
    std::vector<int> steps;
    for (int i = 0; i < 30; i++) {
        const int32_t before = view_scroll_x;
        Set_2D_scroll_position();
        if (view_scroll_x != before) steps.push_back(view_scroll_x - before);
    }
    EXPECT_EQ(steps, (std::vector<int>{13, 11, 10, 9, 8, 7, 6, 5, 4, 4, 3, 3, 3, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1}));
    EXPECT_EQ(view_scroll_x, 100);
    EXPECT_EQ(view_origin_column, 6);

    view_camera_locked = 1;
    view_target_x = 40;
    party_pixel_x = 1000;
    for (int i = 0; i < 40; i++) Set_2D_scroll_position();
    EXPECT_EQ(view_scroll_x, 40) << "the locked view glides to the script's target";

    party_pixel_x = 20;
    party_pixel_y = 30;
    Compute_2D_view_target();
    EXPECT_EQ(view_target_x, 0);
    EXPECT_EQ(view_target_y, 0);
}

TEST_F(View, SmallMapGetsAWorldOfTheView) {
    world(5, 4);
    party_pixel_x = 64;
    party_pixel_y = 63;
    start_view();
    EXPECT_EQ(uint32_t(view_scroll_buffer.world_width), 360u);
    EXPECT_EQ(uint32_t(view_scroll_buffer.world_height), 192u);
    EXPECT_EQ(uint32_t(view_scroll_buffer.view_x), 0u);
    Figure2D* f = figure(96, 47, 16, 16, 77);  // beyond the map's right edge
    Add_2D_figure(addr(f));
    Set_2D_scroll_position();
    EXPECT_EQ(view_pixel(100, 40), 77);
    view_figure_count = 0;
    Set_2D_scroll_position();
    EXPECT_EQ(view_pixel(100, 40), 0) << "squares beyond the map are empty";
    EXPECT_EQ(view_pixel(60, 40), 10);
    EXPECT_EQ(view_pixel(300, 180), 0);
}

// "" when the two views are equal, else where they first differ and how many
// pixels do.
std::string view_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    size_t first = got.size(), count = 0;
    for (size_t i = 0; i < got.size() && i < want.size(); i++)
        if (got[i] != want[i] && count++ == 0) first = i;
    if (count == 0 && got.size() == want.size()) return "";
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % 360) + ", " +
           std::to_string(first / 360) + "): " + std::to_string(got[first]) + " instead of " +
           std::to_string(want[first]);
}

// A map smaller than the view, entered from a bigger one whose picture the
// new buffer may still hold: the whole view beyond the map is clear (the
// view's 360 pixels are 22.5 squares, so the half square at its right edge
// too), both when a window copies the view right at entry (before the first
// update) and after every update while the view scrolls to the party.
TEST_F(View, NothingOfTheMapBeforeSurvivesBesideASmallMap) {
    struct Case {
        const char* what;
        uint16_t width, height;
        std::vector<std::pair<int32_t, int32_t>> party;  // party pixel positions, one after the other
    } cases[] = {
        {"narrower and shorter", 16, 12, {{64, 63}, {240, 191}, {128, 100}}},
        {"narrower, taller", 16, 40, {{64, 63}, {100, 400}, {200, 639}, {40, 300}}},
        {"shorter, wider", 40, 8, {{64, 63}, {400, 127}, {639, 20}, {200, 100}}},
        {"half a square short of the view", 22, 12, {{64, 63}, {351, 191}}},
    };
    static OPM window;
    auto* window_pixels = static_cast<uint8_t*>(x86_calloc(1, 360 * 192));
    ASSERT_EQ(OPM_New(360, 192, 1, Game_ToGame(&window), Game_ToGame(window_pixels)), 1);
    world(40, 30);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The bigger map fills the buffer with its grass.
        make_map(40, 30, 1, std::vector<Square>(40 * 30, Square{2, 0}));
        party_pixel_x = 300;
        party_pixel_y = 200;
        start_view();
        Set_2D_scroll_position();
        ASSERT_EQ(view_pixel(359, 100), 10);
        restart();

        std::vector<Square> sq(size_t(c.width) * c.height, Square{2, 0});
        for (size_t i = 0; i < sq.size(); i += 3) sq[i].overlay = 3;
        make_map(c.width, c.height, 1, sq);
        party_pixel_x = c.party[0].first;
        party_pixel_y = c.party[0].second;
        start_view();
        // A window opened by the map's first event copies the view before
        // any update.
        view_direct_opm = Game_ToGame(&window);
        Refresh_2D_map_display();
        view_direct_opm = 0;
        EXPECT_EQ(view_difference(std::vector<uint8_t>(window_pixels, window_pixels + 360 * 192), reference_view({})), "")
            << "at entry, view " << view_scroll_buffer.view_x << ", " << view_scroll_buffer.view_y;

        view_redraw_all = 1;
        for (const auto& [x, y] : c.party) {
            party_pixel_x = x;
            party_pixel_y = y;
            for (int update = 0; update < 40; update++) {
                Set_2D_scroll_position();
                ASSERT_EQ(view_difference(view_pixels(), reference_view({})), "")
                    << "view " << view_scroll_buffer.view_x << ", " << view_scroll_buffer.view_y;
            }
        }
        restart();
    }
    OPM_Del(Game_ToGame(&window));
    x86_free(window_pixels);
}

TEST_F(View, RefreshCopiesIntoTheDirectMapOnly) {
    world(40, 30);
    start_view();
    static OPM target;
    auto* block = static_cast<uint8_t*>(x86_calloc(1, 360 * 192));
    ASSERT_EQ(OPM_New(360, 192, 1, Game_ToGame(&target), Game_ToGame(block)), 1);
    view_direct_opm = Game_ToGame(&target);
    Refresh_2D_map_display();
    EXPECT_EQ(block[5], 10);
    EXPECT_EQ(SCROLL_view_map_count, 0) << "the window maps are left alone";
    view_direct_opm = 0;
    Refresh_2D_map_display();
    EXPECT_GE(SCROLL_view_map_count, 1);
    OPM_Del(Game_ToGame(&target));
    x86_free(block);
}

// The script's animation player draws the figures straight onto the screen
// at their view positions, in the order of the last update's keys.
TEST_F(View, FiguresDrawnOntoTheScreen) {
    world(40, 30);
    party_pixel_x = 164 + 32;
    party_pixel_y = 104 + 16;
    start_view();
    Figure2D* back = figure(100, 90, 16, 16, 31);
    Figure2D* front = figure(104, 95, 16, 16, 32, 0);
    Add_2D_figure(addr(front));
    Add_2D_figure(addr(back));
    Set_2D_scroll_position();
    static OPM screen;
    auto* pixels = static_cast<uint8_t*>(x86_calloc(1, 360 * 240));
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&screen), Game_ToGame(pixels)), 1);
    const uint32_t saved = DSA_Screen.map;
    DSA_Screen.map = Game_ToGame(&screen);
    Redraw_2D_view_squares();
    DSA_Screen.map = saved;
    const int ox = view_scroll_buffer.view_x, oy = view_scroll_buffer.view_y;
    EXPECT_EQ(pixels[(90 - 15 - oy) * 360 + 100 - ox], 31);
    EXPECT_EQ(pixels[(95 - oy) * 360 + 105 - ox], 32) << "the lower figure over the higher one";
    EXPECT_EQ(pixels[(95 - oy) * 360 + 130 - ox], 0) << "squares are not drawn";
    OPM_Del(Game_ToGame(&screen));
    x86_free(pixels);
}

// Debug marks: each row one icon's flags and pixels that must carry a colour.
TEST_F(View, DebugMarks) {
    struct Probe {
        int x, y;
        uint8_t colour;
    };
    struct Case {
        const char* what;
        bool overlay;
        uint32_t flags;
        std::vector<Probe> probes;
    } cases[] = {
        {"underlay north and west walls", false, (1u << 7) | (1u << 10), {{5, 0, 194}, {0, 9, 194}, {15, 9, 0}}},
        {"underlay blocking class 0", false, 1u << 11, {{7, 7, 194}, {1, 1, 0}}},
        {"underlay front part", false, 1u << 22, {{12, 12, 194}, {13, 13, 0}}},
        {"overlay bit 1 with class", true, (1u << 1) | (1u << 11) | (1u << 7), {{0, 0, 208}, {3, 7, 208}, {7, 1, 10}}},
        {"overlay bit 21 open sides", true, (1u << 21) | (1u << 7), {{7, 1, 10}, {1, 7, 192}, {7, 7, 192}}},
        {"overlay walls", true, (1u << 8) | (1u << 11), {{14, 7, 208}, {7, 7, 208}, {1, 7, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        std::vector<IconData> icons = {{icon_flags(0), 0, 1, 0}, {c.flags, 1, 1, 0}};
        Bytes g = solid(10);
        Bytes clear(256, 0);
        g.insert(g.end(), clear.begin(), clear.end());
        write_tile_set(1, icons, g);
        std::vector<Square> sq(40 * 30, Square{2, 0});
        sq[0] = c.overlay ? Square{2, 3} : Square{3, 0};
        make_map(40, 30, 1, sq);
        DebugLevel = 1;
        start_view();
        for (const Probe& p : c.probes) EXPECT_EQ(view_pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        DebugLevel = 0;
    }
}

TEST_F(View, EventMarkerAtLevelTwo) {
    std::vector<IconData> icons = {{icon_flags(0), 0, 1, 0}};
    write_tile_set(1, icons, solid(10));
    make_map(40, 30, 1, std::vector<Square>(40 * 30, Square{2, 0}),
             {{2, 1, 1u << 2, 0}, {3, 1, 1u << 2, 0xFFFF}});
    GameState.map = 1;  // chain activity is per map
    DebugLevel = 2;
    start_view();
    EXPECT_EQ(view_pixel(16 + 6, 6), 194) << "square (2, 1) has an active event";
    EXPECT_EQ(view_pixel(32 + 6, 6), 10) << "square (3, 1) has only a switched-off one";
    EXPECT_EQ(view_pixel(6, 6), 10);
    DebugLevel = 0;
}

// Hundreds of updates with random targets, camera locks, figures and queued
// rectangles: after each update the view equals the reference rendering and
// no changed flag is left.
TEST_F(View, SeededRunMatchesTheReference) {
    std::mt19937 rng(52);
    auto rnd = [&](int n) { return int(rng() % uint32_t(n)); };
    // Icons: 2-5 static underlays of layers 0-3, 6-7 animated underlays
    // (2-8 frames, animation bits 0, 3, 4), 8-13 overlays of every layer,
    // 14 a layer-0 overlay with a front part (15), 16 a hidden overlay.
    std::vector<IconData> icons;
    Bytes g;
    auto graphic = [&](uint8_t base, bool holes) {
        const uint16_t n = uint16_t(g.size() / 256);
        for (int i = 0; i < 256; i++) g.push_back(holes && (i % 3 == 0) ? 0 : uint8_t(base + (i % 7)));
        return n;
    };
    for (int l = 0; l < 4; l++) icons.push_back({icon_flags(l), graphic(uint8_t(20 + l * 10), false), 1, 0});
    for (int a = 0; a < 2; a++) {
        const uint8_t frames = uint8_t(a ? 8 : 2);
        const uint16_t first = graphic(100, false);
        for (int f = 1; f < frames; f++) graphic(uint8_t(100 + f * 8), false);
        icons.push_back({icon_flags(a, a ? (1u << 3) : (1u << 0) | (1u << 4)), first, frames, 0});
    }
    for (int l = 0; l < 4; l++) icons.push_back({icon_flags(l), graphic(uint8_t(160 + l * 5), true), 1, 0});
    icons.push_back({icon_flags(1), graphic(185, true), 3, 0});
    icons.back().frame_count = 1;
    icons.push_back({icon_flags(2, 1u << 3), graphic(190, true), 4, 0});
    graphic(195, true);
    graphic(200, true);
    graphic(205, true);
    icons.push_back({icon_flags(0, 1u << 22), graphic(210, true), 1, 0});
    icons.push_back({icon_flags(3), graphic(220, true), 1, 0});
    icons.push_back({icon_flags(0, 1u << 21), graphic(230, false), 1, 0});
    write_tile_set(2, icons, g);

    const uint16_t W = 48, H = 36;
    std::vector<Square> sq(size_t(W) * H);
    for (Square& s : sq) {
        s.underlay = uint16_t(2 + rnd(6));
        const int o = rnd(10);
        s.overlay = o < 4 ? 0 : uint16_t(8 + rnd(9));
        if (s.overlay == 14) s.underlay = uint16_t(2 + (rnd(2) ? 0 : 4));  // front parts over layer-0 underlays
    }
    make_map(W, H, 2, sq);
    party_pixel_x = 300;
    party_pixel_y = 200;
    start_view();
    view_redraw_all = 1;

    std::vector<Figure2D*> pool;
    for (int i = 0; i < 8; i++) {
        const uint16_t w = uint16_t(rnd(2) ? 16 : 32), h = uint16_t(rnd(2) ? 32 : 48);
        Bytes px(size_t(w) * h);
        for (size_t j = 0; j < px.size(); j++) px[j] = (j % 5 == 0) ? 0 : uint8_t(240 + i);
        pool.push_back(figure_with(0, 0, w, h, px));
    }
    int mismatches = 0;
    for (int update = 0; update < 300 && mismatches == 0; update++) {
        if (rnd(20) == 0) {
            view_camera_locked = uint16_t(!view_camera_locked);
            view_target_x = rnd(W * 16);
            view_target_y = rnd(H * 16);
        }
        if (rnd(8) == 0) {
            party_pixel_x = rnd(W * 16);
            party_pixel_y = rnd(H * 16);
        }
        map2d_test::set_animation_phase(uint16_t(update / 3));
        for (int i = 0; i < rnd(3); i++)
            Queue_2D_view_redraw(uint16_t(rnd(W + 2)), uint16_t(rnd(H + 2)), uint16_t(1 + rnd(4)), uint16_t(1 + rnd(4)));
        // Figures near the view; posing ones stand on the ground.
        std::vector<Figure2D*> figs;
        view_figure_count = 0;
        const int n = rnd(7);
        for (int i = 0; i < n; i++) {
            Figure2D* f = pool[size_t(rnd(8))];
            if (std::find(figs.begin(), figs.end(), f) != figs.end()) continue;
            f->x = view_scroll_buffer.view_x - 40 + rnd(440);
            f->y = view_scroll_buffer.view_y - 20 + rnd(260);
            f->flags = uint8_t(rnd(2));
            f->lift = uint16_t(f->flags ? 0 : rnd(3) == 0);
            figs.push_back(f);
            Add_2D_figure(addr(f));
        }
        Set_2D_scroll_position();
        for (auto& row : view_changed_squares)
            for (uint8_t b : row) ASSERT_EQ(b, 0);
        const auto got = view_pixels();
        const auto want = reference_view(figs);
        if (got != want) {
            mismatches++;
            size_t at = 0;
            while (got[at] == want[at]) at++;
            ADD_FAILURE() << "update " << update << ": first difference at (" << at % 360 << ", " << at / 360
                          << "): " << int(got[at]) << " instead of " << int(want[at]);
        }
    }
}

}  // namespace
