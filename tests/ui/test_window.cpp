// Windows, boxes, the window module, highlight and click feedback and the
// interface start-up, in the headless test game over a memory manager and a
// temporary game directory.
#include <gtest/gtest.h>

#include "src/ui/colours.h"
#include "src/ui/pictures.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"

#include <cstring>
#include <vector>

#include "src/data_fixture.h"
#include "src/game_errors.h"
#include "src/map/2d_view.h"
#include "src/overlay.h"
#include "src/ui/highlight.h"
#include "src/ui/interface.h"
#include "src/ui/text_window.h"
#include "support/font_images.h"
#include "support/ui_game.h"
#include "zk/error_capture.h"
#include "zk/text.h"

namespace {

using ui_game::Call;
using ui_game::call_log;
using ui_game::make_class;

// Every shading table k adds 16 * (k + 1): each recolour is visible and a
// double one differs from a single one.
void set_shading_tables() {
    for (int k = 0; k < 11; k++)
        for (int c = 0; c < 256; c++) ShadingTables[k][c] = uint8_t(c + 16 * (k + 1));
}

// A standalone pixel map of w x h, all pixels `fill`.
struct Map {
    OPM opm{};
    Map(int w, int h, uint8_t fill = 0) {
        EXPECT_EQ(OPM_New(w, h, 1, Game_ToGame(&opm), 0), 1);
        std::memset(Game_ToHost(opm.data), fill, size_t(w) * h);
    }
    ~Map() { OPM_Del(Game_ToGame(&opm)); }
    uint32_t addr() { return Game_ToGame(&opm); }
    uint8_t at(int x, int y) const { return Game_ToHostAs<uint8_t>(opm.data)[y * opm.width + x]; }
    std::vector<uint8_t> pixels() const {
        const uint8_t* p = Game_ToHostAs<uint8_t>(opm.data);
        return std::vector<uint8_t>(p, p + opm.width * opm.height);
    }
};

std::vector<uint8_t> screen_pixels() {
    const OPM* s = Game_ToHostAs<OPM>(DSA_Screen.map);
    const uint8_t* p = Game_ToHostAs<uint8_t>(s->data);
    return std::vector<uint8_t>(p, p + s->width * s->height);
}

// The k of the running border value, as the frame draws its segments in turn.
std::vector<int> border_ks(int x, int y, int count) {
    std::vector<int> out;
    uint32_t v = uint32_t(x + y);
    for (int i = 0; i < count; i++) {
        const int k = int(v & 7);
        out.push_back(k > 3 ? 0 : k);
        v = v * 17 + 1479;
    }
    return out;
}

bool block_at(const Map& m, int x, int y, int w, int h, const uint8_t* block) {
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            if (m.at(x + c, y + r) != block[r * w + c]) return false;
    return true;
}

class Frame : public data_test::DataDir {
protected:
    static void TearDownTestSuite() { ui_game::close_window(); }
    void SetUp() override {
        ASSERT_TRUE(game.start());
        DataDir::SetUp();
        set_shading_tables();
        Status_line_object = 0;
        Exit_reason = 0;
    }
    void TearDown() override {
        EXPECT_FALSE(game.watchdog_fired());
        EXPECT_EQ(Check_object_pool(), 0);
        Status_line_object = 0;
        game.stop();
        DataDir::TearDown();
    }
    ui_game::Game game;
};

// ---- Boxes and frame graphics ------------------------------------------------------------------

TEST_F(Frame, BoxesRecolourTheirEdgesThroughTheirTables) {
    using Draw = void (*)(uint32_t, int16_t, int16_t, uint16_t, uint16_t);
    // Expected value of a 0 pixel after the look: +16 (k+1) per recolour.
    auto t = [](std::initializer_list<int> ks) {
        int v = 0;
        for (int k : ks) v += 16 * (k + 1);
        return uint8_t(v);
    };
    struct Case {
        const char* look;
        Draw draw;
        uint8_t upper, left, inside, lower, right, bottom_right;
    };
    const Case cases[] = {
        {"box", &Draw_box, t({7}), t({7}), 0, t({1}), t({1}), t({1, 1})},
        {"deep", &Draw_deep_box, t({0}), t({0}), 0, t({6}), t({6}), t({6})},
        {"pressed", &Draw_pressed_box, t({0}), t({0}), t({2}), t({6}), t({6}), t({6})},
        {"highlighted", &Draw_highlighted_box, t({8}), t({8}), t({6}), t({3}), t({3}), t({3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.look);
        Map m(14, 14);
        c.draw(m.addr(), 2, 2, 10, 10);
        EXPECT_EQ(m.at(2, 2), c.upper);
        EXPECT_EQ(m.at(6, 2), c.upper);
        EXPECT_EQ(m.at(2, 6), c.left);
        EXPECT_EQ(m.at(6, 6), c.inside);
        EXPECT_EQ(m.at(6, 11), c.lower);
        EXPECT_EQ(m.at(11, 6), c.right);
        EXPECT_EQ(m.at(11, 11), c.bottom_right);
        EXPECT_EQ(m.at(11, 2), 0) << "top-right corner";
        EXPECT_EQ(m.at(2, 11), 0) << "bottom-left corner";
        EXPECT_EQ(m.at(1, 1), 0);
        EXPECT_EQ(m.at(12, 12), 0);
    }
}

TEST_F(Frame, EdgeSegmentZeroIsTheThreeLineRule) {
    for (int a = 0; a < 16; a++) {
        EXPECT_EQ(Window_graphics.horizontal[0][a], 220);
        EXPECT_EQ(Window_graphics.horizontal[0][16 + a], 218);
        EXPECT_EQ(Window_graphics.horizontal[0][32 + a], 222);
        EXPECT_EQ(Window_graphics.vertical[0][a * 3 + 0], 220);
        EXPECT_EQ(Window_graphics.vertical[0][a * 3 + 1], 218);
        EXPECT_EQ(Window_graphics.vertical[0][a * 3 + 2], 222);
    }
    for (uint8_t c : Window_graphics.patterns[0]) EXPECT_TRUE(c >= 242 && c <= 252);
    for (uint8_t c : Window_graphics.patterns[1]) EXPECT_TRUE(c >= 242 && c <= 252);
    for (const auto& corner : Window_graphics.corners)
        for (uint8_t c : corner) EXPECT_TRUE(c == 0 || (c >= 194 && c <= 238));
    for (int k = 1; k < 4; k++)
        for (uint8_t c : Window_graphics.horizontal[k]) EXPECT_TRUE(c >= 194 && c <= 238);
}

// Border of a 200 x 64 rectangle at (3, 5): the top edge's segments at 16 to
// 160 and a last one at 168, corners at 0 and 184, right edge at x + 193.
TEST_F(Frame, BorderPlacesItsSegmentsByTheRunningValue) {
    Map m(210, 80);
    Draw_window_border(m.addr(), 3, 5, 200, 64);
    const int nx = 10, ny = 2;
    const std::vector<int> k = border_ks(3, 5, 2 * (nx + 1) + 2 * (ny + 1));
    size_t i = 0;
    for (int p = 1; p <= nx; p++)
        EXPECT_TRUE(block_at(m, 3 + 16 * p, 5 + 4, 16, 3, Window_graphics.horizontal[k[i++]])) << "top " << p;
    EXPECT_TRUE(block_at(m, 3 + 168, 5 + 4, 16, 3, Window_graphics.horizontal[k[i++]])) << "top last";
    i += ny + 1;  // left edge: half under the corners
    i += nx + 1;  // bottom edge
    for (int p = 1; p <= ny; p++)
        EXPECT_TRUE(block_at(m, 3 + 193, 5 + 16 * p, 3, 16, Window_graphics.vertical[k[i++]])) << "right " << p;
    EXPECT_TRUE(block_at(m, 3 + 193, 5 + 64 - 32, 3, 16, Window_graphics.vertical[k[i++]])) << "right last";
    // Corners are masked: a transparent corner pixel leaves the ground.
    for (int corner = 0; corner < 4; corner++) {
        const int cx = corner & 1 ? 3 + 184 : 3, cy = corner & 2 ? 5 + 48 : 5;
        for (int r = 0; r < 16; r++)
            for (int c = 0; c < 16; c++) {
                const uint8_t g = Window_graphics.corners[corner][r * 16 + c];
                if (g) {
                    EXPECT_EQ(m.at(cx + c, cy + r), g);
                }
            }
    }
    EXPECT_EQ(m.at(0, 0), 0);
    EXPECT_EQ(m.at(3 + 200, 5 + 10), 0) << "nothing right of the rectangle";
    // A 32-wide one: no loop segment, the single segment over the left corner.
    Map small(40, 40);
    Draw_window_border(small.addr(), 0, 0, 32, 32);
    const uint8_t* segment = Window_graphics.horizontal[border_ks(0, 0, 1)[0]];
    for (int r = 0; r < 3; r++)
        for (int c = 7; c < 16; c++) EXPECT_EQ(small.at(c, 4 + r), segment[r * 16 + c]) << c << "," << r;
    // Equal place and size, equal border.
    Map again(210, 80);
    Draw_window_border(again.addr(), 3, 5, 200, 64);
    EXPECT_EQ(again.pixels(), m.pixels());
}

// The ground: the pattern of each tile from the running value, the clip
// rectangle the caller had afterwards, nothing outside the rectangle.
TEST_F(Frame, GroundTilesByTheRunningValueInsideItsRectangle) {
    struct Case {
        int x, y, w, h;
    };
    for (const Case c : {Case{7, 3, 100, 40}, Case{8, 3, 100, 40}, Case{0, 0, 32, 32}, Case{5, 9, 50, 70}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        Map m(180, 120, 1);
        m.opm.clip_x = 1, m.opm.clip_y = 2, m.opm.clip_width = 170, m.opm.clip_height = 110;
        Draw_window_background(m.addr(), int16_t(c.x), int16_t(c.y), uint16_t(c.w), uint16_t(c.h));
        EXPECT_EQ(m.opm.clip_x, 1);
        EXPECT_EQ(m.opm.clip_y, 2);
        EXPECT_EQ(m.opm.clip_width, 170);
        EXPECT_EQ(m.opm.clip_height, 110);
        // The expected picture: the tiles in their running order, cut to the rectangle.
        std::vector<uint8_t> want(180 * 120, 1);
        const int dx = 32 - c.w % 32, dy = 32 - c.h % 32;
        const int cols = ((c.w + 31) >> 5) + 1, rows = ((c.h + 31) >> 5) + 1;
        const int x0 = c.x / dx * dx, y0 = c.y / dy * dy;
        uint32_t v = uint32_t(c.x % dx + c.y % dy);
        for (int r = 0; r < rows; r++)
            for (int col = 0; col < cols; col++) {
                const uint8_t* pat = Window_graphics.patterns[v & 1];
                v = v * 17 + 1479;
                for (int py = 0; py < 32; py++)
                    for (int px = 0; px < 32; px++) {
                        const int X = x0 + 32 * col + px, Y = y0 + 32 * r + py;
                        if (X >= c.x && X < c.x + c.w && Y >= c.y && Y < c.y + c.h) want[Y * 180 + X] = pat[py * 32 + px];
                    }
            }
        EXPECT_EQ(m.pixels(), want);
        EXPECT_EQ(m.at(c.x + c.w, c.y), 1) << "right of the rectangle";
        EXPECT_EQ(m.at(c.x, c.y + c.h), 1) << "below the rectangle";
        if (c.x > 0) {
            EXPECT_EQ(m.at(c.x - 1, c.y), 1);
        }
    }
}

// ---- Windows --------------------------------------------------------------------------------

uint32_t window_init(uint32_t w, uint32_t, uint32_t) {
    Open_window(w);
    return 0;
}
uint32_t window_draw(uint32_t w, uint32_t, uint32_t) { return Draw_window(w); }

// A window class: Init opens, Draw draws the frame, the default methods.
struct WindowClass {
    UiMethodEntry entries[8];
    UiClass cls;
    uint32_t make() {
        entries[0] = {UI_INIT, Game_RoutineId(&window_init)};
        entries[1] = {UI_EXIT, Game_RoutineId(&Exit_window)};
        entries[2] = {UI_CLOSE, Game_RoutineId(&Close_window)};
        entries[3] = {UI_RIGHT_CLICK, Game_RoutineId(&Close_window)};
        entries[4] = {UI_DRAW, Game_RoutineId(&window_draw)};
        entries[5] = {UI_TOUCHED, Game_RoutineId(&Touch_passive_object)};
        entries[6] = {UI_DRAW_BACKGROUND, Game_RoutineId(&Redraw_window_background)};
        entries[7] = {0, 0};
        cls = UiClass{UI_OBJECT_WINDOW, sizeof(WindowObject), Game_ToGame(entries)};
        return Game_ToGame(&cls);
    }
};
WindowClass window_class;

// Pushes the window module and opens a window as callers do.
uint16_t open_window(int16_t x, int16_t y, uint16_t w, uint16_t h) {
    Push_module(Game_ToGame(&WindowModule));
    const uint16_t handle = Add_object(0, window_class.make(), 0, x, y, w, h);
    Execute_method(handle, UI_DRAW, 0);
    return handle;
}

struct Stacks {
    uint16_t modules, layers;
    uint32_t pointers, areas, layer_map;
    int16_t text_styles;
    std::vector<uint32_t> display;
    bool operator==(const Stacks&) const = default;
};
Stacks stacks() {
    return Stacks{Module_depth,
                  Object_layer_depth,
                  UI_service_counters.pointer_depth,
                  Mouse_area_depth,
                  Object_layers[Object_layer_depth].opm,
                  int16_t(TEXT_StyleDepth),
                  std::vector<uint32_t>(Display_lists[Object_layer_depth],
                                        Display_lists[Object_layer_depth] + UI_DISPLAY_SLOTS)};
}

// A window draws shadow, ground and border over the saved screen; closing it
// puts the screen back byte for byte and every stack as it was, also nested.
TEST_F(Frame, WindowsSaveDrawAndRestoreTheScreen) {
    ASSERT_EQ(DSA_Screen.map, Game_ToGame(&system_fixture::screen));
    const std::vector<uint8_t> before = screen_pixels();
    const Stacks start = stacks();
    const uint16_t outer = open_window(40, 30, 200, 120);
    ASSERT_NE(outer, 0);
    const WindowObject* w = Game_ToHostAs<WindowObject>(Get_object_data(outer, __LINE__, __FILE__));
    const uint32_t background = w->background;
    EXPECT_NE(background, 0u);
    EXPECT_EQ(Current_OPM, Get_object_data(outer, 0, nullptr) + offsetof(WindowObject, drawing_map));
    EXPECT_EQ(Mouse_area_depth, 1u);
    EXPECT_EQ(Module_depth, 1);
    EXPECT_EQ(Object_layer_depth, 1);
    const std::vector<uint8_t> drawn = screen_pixels();
    const uint8_t* b = before.data();
    auto at = [&](const std::vector<uint8_t>& p, int x, int y) { return p[y * ui_game::W + x]; };
    // Shadow over the screen right of the border (at window x 198), ground inside.
    EXPECT_EQ(at(drawn, 40 + 198, 30 + 60), uint8_t(b[(30 + 60) * ui_game::W + 40 + 198] + 32));
    EXPECT_EQ(at(drawn, 40 + 2, 30 + 60), at(before, 40 + 2, 30 + 60)) << "left of the border: the screen";
    EXPECT_TRUE(at(drawn, 40 + 50, 30 + 50) >= 242 && at(drawn, 40 + 50, 30 + 50) <= 252);
    EXPECT_EQ(at(drawn, 40 + 200, 30 + 60), at(before, 40 + 200, 30 + 60)) << "outside the window";

    const uint16_t inner = open_window(60, 50, 100, 64);
    EXPECT_EQ(Mouse_area_depth, 2u);
    Delete_object(inner);
    EXPECT_EQ(screen_pixels(), drawn);
    Execute_method(outer, UI_CLOSE, 0);
    EXPECT_FALSE(Object_exists(outer));
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(stacks(), start);
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

// A window whose own layer cannot be pushed, at full module depth (its module
// refused) or at full layer depth (its module's layer refused), opens in the
// top layer and gives that layer's map back: closing it leaves every stack as
// it was.
TEST_F(Frame, WindowWithoutALayerOfItsOwnLeavesEveryStackAsItWas) {
    const auto one_more_window = [&](uint16_t modules_while_open, uint16_t refused_modules_while_open) {
        const Stacks full = stacks();
        const std::vector<uint8_t> before = screen_pixels();
        const uint16_t extra = open_window(100, 100, 64, 64);
        ASSERT_NE(extra, 0);
        EXPECT_EQ(Module_depth, modules_while_open);
        EXPECT_EQ(Refused_module_pushes, refused_modules_while_open);
        Execute_method(extra, UI_CLOSE, 0);
        EXPECT_EQ(Refused_module_pushes, 0);
        EXPECT_EQ(stacks(), full);
        EXPECT_EQ(screen_pixels(), before);
    };
    for (int i = 0; i < 7; i++) open_window(int16_t(4 * i), 0, 64, 64);
    ASSERT_EQ(Module_depth, 7);
    one_more_window(7, 1);
    while (Object_layers[Object_layer_depth].root) Execute_method(Object_layers[Object_layer_depth].root, UI_CLOSE, 0);
    EXPECT_EQ(Module_depth, 0);

    static uint8_t pixels[16];
    static OPM other{};
    ASSERT_EQ(OPM_New(4, 4, 1, Game_ToGame(&other), Game_ToGame(pixels)), 1);
    while (Object_layer_depth < UI_LAYER_LEVELS - 1) Push_object_layer(Game_ToGame(&other));
    one_more_window(1, 0);
    EXPECT_EQ(Object_layers[Object_layer_depth].opm, Game_ToGame(&other));
    while (Object_layer_depth > 0) Pop_object_layer();
    OPM_Del(Game_ToGame(&other));
}

// The module below decides what the window module does around the window:
// the 2D map's view copied in and overlays hidden, the 3D map's overlays hidden.
TEST_F(Frame, WindowModuleServesTheMapBelow) {
    struct Case {
        uint16_t kind;
        uint32_t copies, refreshes;
        uint16_t hidden;
    };
    for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 1, 1}, Case{2, 0, 0, 1}, Case{9, 0, 0, 0}}) {
        SCOPED_TRACE(c.kind);
        static ModuleRecord below;
        below = ModuleRecord{0, 0, 0, c.kind, 0, 0, 0, 0, 0, 0};
        Push_module(Game_ToGame(&below));
        UI_ResetServiceCounters();
        const uint16_t hide_before = GFX_overlay_hide_count;
        const uint16_t w = open_window(10, 10, 64, 64);
        EXPECT_EQ(UI_service_counters.map_copy_calls, c.copies);
        EXPECT_EQ(GFX_overlay_hide_count, hide_before + c.hidden);
        EXPECT_EQ(view_direct_opm, 0u);
        EXPECT_EQ(TEXT_StyleDepth, 1);
        EXPECT_EQ(UI_service_counters.pointer_depth, 1u);
        EXPECT_EQ(UI_service_counters.shown_pointer, Mouse_pointer_address(0));
        EXPECT_EQ(Display_lists[Object_layer_depth][0], Game_ToGame(&Status_area_OPM));
        Delete_object(w);
        EXPECT_EQ(UI_service_counters.map_refresh_calls, c.refreshes);
        EXPECT_EQ(GFX_overlay_hide_count, hide_before);
        EXPECT_EQ(TEXT_StyleDepth, 0);
        EXPECT_EQ(Module_depth, 1);
        Pop_module();
    }
}

// No memory for the saved screen: "Out of memory.", Quit_flag and the exit
// reason set, nothing drawn over the unsaved screen, one pop at the close.
TEST_F(Frame, WindowWithoutMemoryReportsAndPopsOnce) {
    Push_module(Game_ToGame(&WindowModule));
    Push_module(Game_ToGame(&WindowModule));
    const std::vector<uint8_t> before = screen_pixels();
    const uint32_t layer_map = Object_layers[Object_layer_depth].opm;
    error_capture::take();
    // Larger than the memory area.
    const uint16_t w = Add_object(0, window_class.make(), 0, 0, 0, 2000, 2000);
    ASSERT_NE(w, 0);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_reason, 1);
    bool reported = false;
    for (const std::string& line : error_capture::take())
        if (line.find("Out of memory.") != std::string::npos) reported = true;
    EXPECT_TRUE(reported);
    const uint32_t map_now = Object_layers[Object_layer_depth].opm;
    EXPECT_EQ(map_now, layer_map);
    EXPECT_EQ(Mouse_area_depth, 0u);
    Delete_object(w);
    EXPECT_EQ(Module_depth, 1);
    EXPECT_EQ(screen_pixels(), before);
    Pop_module();
}

// ---- Highlight and click feedback ---------------------------------------------------------------

// Results of the tracking loops run by the Left click handler.
std::vector<uint32_t> track_results;
uint32_t track_left(uint32_t object, uint32_t, uint32_t) {
    track_results.push_back(Track_left_click(object));
    return 1;
}

// A logging class whose Touched, Left click and Right click are the real ones.
uint32_t feedback_class(uint16_t flags, std::vector<uint16_t> methods) {
    methods.push_back(UI_TOUCHED);
    const uint32_t cls = make_class(flags, UI_HEADER_SIZE, methods);
    ui_game::TestClass& t = ui_game::classes[(ui_game::classes_used - 1) % 32];
    for (UiMethodEntry& e : t.entries) {
        if (e.id == UI_TOUCHED)
            e.handler = Game_RoutineId(flags & UI_OBJECT_WINDOW ? &Touch_passive_object : &Touch_active_object);
        if (e.id == UI_LEFT_CLICK) e.handler = Game_RoutineId(&track_left);
        if (e.id == UI_RIGHT_CLICK) e.handler = Game_RoutineId(&Track_right_click);
    }
    return cls;
}

struct Scene {
    uint16_t ground, a, b, status;
};
// Passive ground over the screen; button A with Describe and Right click
// done, button B with neither; a status line (logs Set value).
Scene make_scene() {
    Scene s{};
    s.ground = Add_object(0, feedback_class(UI_OBJECT_WINDOW, {UI_DRAW}), 0, 0, 0, 360, 240);
    const std::vector<uint16_t> looks = {UI_DRAW, UI_HIGHLIGHT, UI_PRESSED, UI_LEFT_CLICK, UI_RIGHT_CLICK};
    std::vector<uint16_t> a_methods = looks;
    a_methods.insert(a_methods.end(), {UI_DESCRIBE, UI_RIGHT_CLICK_DONE, UI_DROP_CHECK});
    s.a = Add_object(s.ground, feedback_class(0, a_methods), 0, 20, 20, 60, 20);
    s.b = Add_object(s.ground, feedback_class(0, looks), 0, 200, 20, 60, 20);
    s.status = Add_object(0, make_class(UI_OBJECT_NO_MOUSE, UI_HEADER_SIZE, {UI_SET_VALUE}), 0, 0, 230, 10, 10);
    Status_line_object = s.status;
    return s;
}

std::vector<std::pair<uint16_t, uint16_t>> calls_after(size_t from) {
    std::vector<std::pair<uint16_t, uint16_t>> out;
    for (size_t i = from; i < call_log.size(); i++)
        if (call_log[i].method != UI_TOUCHED && call_log[i].method != UI_UPDATE)
            out.push_back({call_log[i].handle, call_log[i].method});
    return out;
}

uint32_t pointer(uint16_t entry) { return Mouse_pointer_address(entry); }

// Pointer moves over buttons and ground: each step's calls and pointer.
TEST_F(Frame, TouchMovesTheHighlightDescribesAndPicksThePointer) {
    const Scene s = make_scene();
    using P = std::pair<uint16_t, uint16_t>;
    struct Step {
        const char* what;
        int x, y;
        std::vector<P> calls;
        uint16_t pointer_entry;
        uint16_t highlighted;
    };
    const Step steps[] = {
        {"onto A: Highlight, Describe, pointer 17", 30, 25, {{s.a, UI_HIGHLIGHT}, {s.a, UI_DESCRIBE}}, 17, s.a},
        {"within A: nothing", 40, 28, {}, 17, s.a},
        {"onto B: A normal, B highlighted, status emptied, pointer 0", 210, 25,
         {{s.a, UI_DRAW}, {s.b, UI_HIGHLIGHT}, {s.status, UI_SET_VALUE}}, 0, s.b},
        {"onto the ground: B normal, status emptied", 150, 150, {{s.b, UI_DRAW}, {s.status, UI_SET_VALUE}}, 0, 0},
        {"further over the ground: nothing", 160, 160, {}, 0, 0},
    };
    uint32_t tick = 2;
    for (const Step& st : steps) {
        SCOPED_TRACE(st.what);
        const size_t from = call_log.size();
        game.move(tick, st.x, st.y);
        game.frames_until(tick + 3);
        tick += 4;
        EXPECT_EQ(calls_after(from), st.calls);
        EXPECT_EQ(UI_service_counters.shown_pointer, pointer(st.pointer_entry));
        EXPECT_EQ(Highlighted_object, st.highlighted);
    }
    // The status line's Set value carried 0 (empty) each time.
    for (const Call& c : ui_game::calls_of(UI_SET_VALUE)) EXPECT_EQ(c.data, 0u);
}

// While dragging, a refused drop makes the object the highlighted one with no
// Highlight or Describe, the status line kept, the dragging pointer.
TEST_F(Frame, RefusedDropIsHighlightedWithoutHighlight) {
    const Scene s = make_scene();
    Drag_active = 1;
    ui_game::answers[{s.a, UI_DROP_CHECK}] = 0;
    static uint32_t seen_record;
    seen_record = 0;
    ui_game::actions[{s.a, UI_DROP_CHECK}] = [](uint16_t, uint32_t data) {
        seen_record = *Game_ToHostAs<uint32_t>(data);
    };
    const size_t from = call_log.size();
    game.move(2, 30, 25);
    game.frames_until(6);
    using P = std::pair<uint16_t, uint16_t>;
    EXPECT_EQ(calls_after(from), (std::vector<P>{{s.a, UI_DROP_CHECK}}));
    EXPECT_EQ(Highlighted_object, s.a);
    EXPECT_EQ(UI_service_counters.shown_pointer, pointer(21));
    EXPECT_EQ(seen_record, Game_ToGame(&Drag_record));
    // An accepted one gets both.
    const size_t next = call_log.size();
    game.move(8, 210, 25);
    game.frames_until(12);
    EXPECT_EQ(calls_after(next), (std::vector<P>{{s.a, UI_DRAW}, {s.b, UI_HIGHLIGHT}, {s.status, UI_SET_VALUE}}));
    EXPECT_EQ(UI_service_counters.shown_pointer, pointer(21));
    Drag_active = 0;
}

// Press on A, then the script; the calls of the tracking loop and its result.
TEST_F(Frame, TrackingLoopsShowPressedAndTellWhereTheButtonWasReleased) {
    using P = std::pair<uint16_t, uint16_t>;
    struct Case {
        const char* what;
        uint8_t button;
        std::vector<std::pair<int, int>> moves;  // after the press, a tick apart
        bool release_outside;
        std::vector<uint16_t> a_calls;  // methods A gets from the press on
        std::vector<uint32_t> results;
    };
    const Case cases[] = {
        {"left: slide off and back, release over", SDL_BUTTON_LEFT, {{200, 150}, {30, 25}}, false,
         {UI_PRESSED, UI_DRAW, UI_PRESSED, UI_DRAW}, {1}},
        {"left: release outside", SDL_BUTTON_LEFT, {{200, 150}}, true, {UI_PRESSED, UI_DRAW}, {0}},
        {"right: release over sends Right click done", SDL_BUTTON_RIGHT, {}, false,
         {UI_PRESSED, UI_DRAW, UI_RIGHT_CLICK_DONE}, {}},
        {"right: release outside sends nothing", SDL_BUTTON_RIGHT, {{200, 150}}, true,
         {UI_PRESSED, UI_DRAW}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(game.start());
        set_shading_tables();
        const Scene s = make_scene();
        track_results.clear();
        game.move(2, 30, 25);
        game.frames_until(5);
        const size_t from = call_log.size();
        game.press(6, c.button);
        uint32_t tick = 8;
        for (auto [x, y] : c.moves) game.move(tick++, x, y);
        // A key while the button is held is lost; B never hears of the moves.
        game.key(tick++, SDLK_a);
        tick++;
        game.release(tick, c.button);
        game.frames_until(tick + 4);
        std::vector<uint16_t> a_calls;
        for (const P& p : calls_after(from)) {
            if (p.first == s.a) a_calls.push_back(p.second);
            else if (p.first != s.status) ADD_FAILURE() << "call to " << p.first << " method " << p.second;
        }
        // The next Touched after the loop highlights A again if the pointer is over it.
        if (!a_calls.empty() && !c.release_outside && a_calls.back() == UI_HIGHLIGHT) a_calls.pop_back();
        if (!a_calls.empty() && !c.release_outside && a_calls.back() == UI_DESCRIBE) a_calls.pop_back();
        while (!a_calls.empty() && (a_calls.back() == UI_HIGHLIGHT || a_calls.back() == UI_DESCRIBE)) a_calls.pop_back();
        EXPECT_EQ(a_calls, c.a_calls);
        EXPECT_EQ(track_results, c.results);
        EXPECT_EQ(Feedback_object, 0);
        EXPECT_EQ(ui_game::calls_of(UI_KEY).size(), 0u);
        game.stop();
    }
    ASSERT_TRUE(game.start());
}

// A quit while the button is held ends the loop without a click.
TEST_F(Frame, QuitWhileHeldEndsTrackingWithoutAClick) {
    for (const uint8_t button : {uint8_t(SDL_BUTTON_LEFT), uint8_t(SDL_BUTTON_RIGHT)}) {
        SCOPED_TRACE(int(button));
        game.stop();
        ASSERT_TRUE(game.start(30));
        set_shading_tables();
        const Scene s = make_scene();
        track_results.clear();
        game.move(2, 30, 25);
        game.press(6, button);
        game.frames_until(40);
        EXPECT_TRUE(game.watchdog_fired());
        if (button == SDL_BUTTON_LEFT) {
            EXPECT_EQ(track_results, std::vector<uint32_t>{0});
        }
        EXPECT_TRUE(ui_game::calls_of(UI_RIGHT_CLICK_DONE).empty());
        EXPECT_EQ(ui_game::calls_of(UI_PRESSED).size(), 1u);
        EXPECT_EQ(Feedback_object, 0);
        EXPECT_EQ(Highlighted_object, 0);
        (void)s;
    }
    game.stop();
    ASSERT_TRUE(game.start());
}

// ---- Interface start-up ----------------------------------------------------------------------

// Texts must lie in game memory.
char text_buffer[4096];
uint32_t game_text(const std::string& t) {
    std::snprintf(text_buffer, sizeof text_buffer, "%s", t.c_str());
    return Game_ToGame(text_buffer);
}

uint32_t printed_pixels(uint32_t map) {
    const std::vector<uint8_t> before = screen_pixels();
    TEXT_Print(map, 10, 10, game_text("Hello"));
    const std::vector<uint8_t> after = screen_pixels();
    uint32_t n = 0;
    for (size_t i = 0; i < before.size(); i++) n += before[i] != after[i];
    return n;
}

TEST_F(Frame, StartUpLeavesTheScreenRootAndBaseStacks) {
    for (const bool with_fonts : {false, true}) {
        SCOPED_TRACE(with_fonts ? "FONTS0 present" : "FONTS0 missing");
        if (with_fonts) {
            put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
        }
        mount();
        Mouse_area_depth = 3;
        Push_module(Game_ToGame(&WindowModule));
        const uint16_t root = Start_interface(DSA_Screen.map);
        ASSERT_NE(root, 0);
        const uint16_t base_root = Object_layers[0].root;
        EXPECT_EQ(base_root, root);
        EXPECT_EQ(Object_layer_depth, 0);
        EXPECT_EQ(Current_OPM, DSA_Screen.map);
        EXPECT_EQ(Module_depth, 0);
        EXPECT_EQ(Mouse_area_depth, 0u);
        const UiObject r = *UI_Object(root);
        EXPECT_EQ(r.width, 360);
        EXPECT_EQ(r.height, 240);
        EXPECT_EQ(ScreenPrintArea.x, 3);
        EXPECT_EQ(ScreenPrintArea.width, 354);
        EXPECT_EQ(ScreenPrintArea.height, 234);
        EXPECT_EQ(TEXT_StyleDepth, 0);
        EXPECT_EQ(Font_handles[0] != 0, with_fonts);
        EXPECT_EQ(Font_handles[1] != 0, with_fonts);
        TEXT_SetDefaultInk(1);
        TEXT_PushStyle(Game_ToGame(&TEXT_DefaultStyle));
        EXPECT_EQ(printed_pixels(DSA_Screen.map) > 0, with_fonts);
        TEXT_PopStyle();
        Exit_interface();
        EXPECT_EQ(Font_handles[0], 0u);
        error_capture::take();
    }
}

// The screen root repairs the ground under a child from the back buffer.
TEST_F(Frame, ScreenRootRedrawsTheGroundFromTheBackBuffer) {
    const uint16_t root = Start_interface(DSA_Screen.map);
    ASSERT_EQ(OPM_New(360, 240, 1, Game_ToGame(&Back_buffer_OPM), 0), 1);
    std::memset(Game_ToHost(Back_buffer_OPM.data), 77, 360 * 240);
    const uint16_t child = Add_object(root, make_class(0, UI_HEADER_SIZE, {UI_DRAW}), 0, 30, 40, 20, 10);
    Draw_object_background(Get_object_data(child, 0, nullptr));
    const std::vector<uint8_t> p = screen_pixels();
    EXPECT_EQ(p[40 * 360 + 30], 77);
    EXPECT_EQ(p[49 * 360 + 49], 77);
    EXPECT_NE(p[50 * 360 + 49], 77);
    EXPECT_NE(p[40 * 360 + 50], 77);
    const size_t from = call_log.size();
    Execute_method(root, UI_DRAW, 0);
    EXPECT_EQ(calls_after(from), (std::vector<std::pair<uint16_t, uint16_t>>{{child, UI_DRAW}}));
    OPM_Del(Game_ToGame(&Back_buffer_OPM));
    Exit_interface();
}

// ---- Text windows ----------------------------------------------------------------------------

TEST_F(Frame, TextWindowGeometryFollowsTheTextHeight) {
    struct Case {
        uint32_t text_height;
        uint16_t picture_height;
        uint16_t height;
        int16_t text_top, picture_y;
    };
    const Case cases[] = {
        {10, 0, 64, 27, 32},      // one line: the smallest window, the line in the middle of 44 pixels
        {100, 0, 120, 10, 60},    // grows with the text
        {162, 0, 182, 10, 91},    // the largest window, no scrolling
        {163, 0, 182, 10, 91},    // higher than the area: scrolls from the top
        {10, 37, 64, 27, 13},     // a portrait beside one line keeps the smallest window
        {0, 37, 64, 32, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text_height);
        const TextWindowGeometry g = Text_window_geometry(c.text_height, c.picture_height);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.text_top, c.text_top);
        EXPECT_EQ(g.picture_y, c.picture_y);
    }
}

// What the display saw when it started.
struct DisplaySeen {
    int calls = 0;
    uint32_t map = 0, flags = 0;
    PrintArea area{};
    std::vector<uint8_t> screen;
    uint16_t modules = 0, layers = 0;
    uint32_t areas = 0;
};
DisplaySeen seen;
void probe(uint32_t map, uint32_t, uint32_t flags) {
    seen.calls++;
    seen.map = map;
    seen.flags = flags;
    seen.area = *Game_ToHostAs<PrintArea>(TEXT_PAStack[TEXT_PADepth]);
    seen.screen = screen_pixels();
    seen.modules = Module_depth;
    seen.layers = Object_layer_depth;
    seen.areas = Mouse_area_depth;
}

// A 2D-map module below the window (kind 1, no hooks).
const ModuleRecord map_module = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0};

class TextWindow : public Frame {
protected:
    void SetUp() override {
        Frame::SetUp();
        Start_interface(DSA_Screen.map);
        Push_module(Game_ToGame(&map_module));
        seen = DisplaySeen{};
        UI_text_display_probe = &probe;
        advance = TEXT_FontStyles[0][0].cell_height + TEXT_FontStyles[0][0].line_gap;
    }
    void TearDown() override {
        UI_text_display_probe = nullptr;
        Exit_interface();
        Frame::TearDown();
    }
    // A text of the given number of lines.
    std::string lines(int n) {
        std::string t = "Line";
        for (int i = 1; i < n; i++) t += "^Line";
        return t;
    }
    // Scripted clicks that page through and end the display (a text taller
    // than the window takes one click a page); then the window's call.
    void click_and_show(const std::function<void()>& show) {
        for (uint32_t t = 60; t < 60 + 12 * 50; t += 50) {
            game.press(t);
            game.release(t + 3);
        }
        show();
    }
    int advance = 0;
};

TEST_F(TextWindow, LongTextShowsTheLargestWindowAndRestoresTheScreen) {
    const std::vector<uint8_t> before = screen_pixels();
    const Stacks start = stacks();
    const int n = 163 / advance + 1;
    const std::string text = lines(n);
    click_and_show([&] { Show_text_window(game_text(text)); });
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.map, DSA_Screen.map);
    EXPECT_EQ(seen.flags, 5u);
    EXPECT_EQ(seen.area.x, 30);
    EXPECT_EQ(seen.area.y, 10);
    EXPECT_EQ(seen.area.width, 300);
    EXPECT_EQ(seen.area.height, 162);
    EXPECT_EQ(seen.modules, 2);
    EXPECT_EQ(seen.layers, 1);
    EXPECT_EQ(seen.areas, 1u);
    EXPECT_EQ(UI_service_counters.map_copy_calls, 1u) << "the map's view copied before the save";
    // The darkening through table 0 (+16) and the border of a 182-pixel window.
    auto at = [](const std::vector<uint8_t>& p, int x, int y) { return p[y * 360 + x]; };
    EXPECT_EQ(at(seen.screen, 100, 60), uint8_t(at(before, 100, 60) + 16)) << "inside";
    EXPECT_EQ(at(seen.screen, 337, 100), uint8_t(at(before, 337, 100) + 16)) << "right shadow";
    EXPECT_EQ(at(seen.screen, 200, 179), uint8_t(at(before, 200, 179) + 16)) << "bottom shadow";
    EXPECT_EQ(at(seen.screen, 200, 183), at(before, 200, 183)) << "below the window";
    EXPECT_EQ(at(seen.screen, 20 + 16 * 3, 4), 220) << "top edge";
    EXPECT_EQ(at(seen.screen, 20 + 16 * 3, 182 - 7), 220) << "bottom edge";
    // After the click: the screen and every stack as before.
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(stacks(), start);
    EXPECT_EQ(TEXT_PADepth, 0);
    EXPECT_EQ(UI_service_counters.map_refresh_calls, 1u) << "the map set up again after the close";
    EXPECT_EQ(MEM_CheckMemory(), 1);
    EXPECT_FALSE(Mouse_state.buttons & UI_BUTTON_LEFT_HELD);
}

TEST_F(TextWindow, PortraitStandsInAPressedBoxBesideTheText) {
    constexpr int pw = 34, ph = 37;
    const uint32_t picture = MEM_AllocDefault(16 + pw * ph);
    ASSERT_NE(picture, 0u);
    uint8_t* p = Game_ToHostAs<uint8_t>(MEM_ClaimPointer(picture));
    for (int i = 0; i < pw * ph; i++) p[16 + i] = uint8_t(i % 7 == 0 ? 0 : 100 + i % 50);
    MEM_ReleasePointer(picture);
    const std::vector<uint8_t> before = screen_pixels();
    click_and_show([&] { Show_text_window_with_picture(game_text("One line"), pw, ph, picture, 16); });
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.area.x, 70);
    EXPECT_EQ(seen.area.width, 260);
    const int py = 13;  // 10 + (64 - 37 - 20) / 2
    auto at = [](const std::vector<uint8_t>& s, int x, int y) { return s[y * 360 + x]; };
    EXPECT_EQ(at(seen.screen, 33 + 1, py), 100 + 1);
    EXPECT_EQ(at(seen.screen, 33 + 2, py + 1), 100 + (pw + 2) % 50);
    // A transparent pixel shows the pressed box's inside: darkened by table 0 and then 2.
    EXPECT_EQ(at(seen.screen, 33, py), uint8_t(at(before, 33, py) + 16 + 48));
    // The box's upper edge: table 0 twice (the window's darkening, then the box).
    EXPECT_EQ(at(seen.screen, 40, py - 1), uint8_t(at(before, 40, py - 1) + 32));
    EXPECT_EQ(screen_pixels(), before);
    MEM_FreeMemory(picture);
}

TEST_F(TextWindow, BlockTextShowsTheNumberedText) {
    // u16 count, u16 lengths, the texts with their zeros.
    const std::string a = "First", b = "Second^two^three";
    std::vector<uint8_t> block = {2, 0, uint8_t(a.size() + 1), 0, uint8_t(b.size() + 1), 0};
    block.insert(block.end(), a.begin(), a.end());
    block.push_back(0);
    block.insert(block.end(), b.begin(), b.end());
    block.push_back(0);
    const uint32_t h = MEM_AllocDefault(uint32_t(block.size()));
    std::memcpy(Game_ToHost(MEM_ClaimPointer(h)), block.data(), block.size());
    MEM_ReleasePointer(h);
    click_and_show([&] { Show_block_text(h, 1); });
    ASSERT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.area.height, uint16_t(64 - 20));
    EXPECT_EQ(seen.area.y, 10 + (44 - 3 * advance) / 2) << "three lines in the middle";
    EXPECT_EQ(MEM_CheckMemory(), 1);
    MEM_FreeMemory(h);
}

// No memory for the saved screen: reported as a window does, nothing drawn,
// everything popped.
TEST_F(TextWindow, WithoutMemoryReportsAndDrawsNothing) {
    std::vector<uint32_t> held;
    for (uint32_t size : {65536u, 4096u, 256u})
        while (const uint32_t h = MEM_AllocDefault(size)) held.push_back(h);
    error_capture::take();
    const std::vector<uint8_t> before = screen_pixels();
    const Stacks start = stacks();
    Show_text_window(game_text("Text"));
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(Quit_flag, 1);
    EXPECT_EQ(Exit_reason, 1);
    int reports = 0;
    for (const std::string& line : error_capture::take()) reports += line.find("Out of memory.") != std::string::npos;
    EXPECT_GE(reports, 1);
    EXPECT_EQ(screen_pixels(), before);
    EXPECT_EQ(stacks(), start);
    for (uint32_t h : held) MEM_FreeMemory(h);
}

}  // namespace
