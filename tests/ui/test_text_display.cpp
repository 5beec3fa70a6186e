// Text display: fitting texts and their waits, paging, the glide and free
// scrolling, every picture against the reference renderer at its offset,
// with and without the line cache, and the stacks left as they were.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/gamemem.h"
#include "platform/timer.h"
#include "src/ui/ui_services.h"
#include "src/ui/pointers.h"
#include "src/ui/colours.h"
#include "src/ui/refresh.h"
#include "support/font_fixture.h"
#include "support/layout_check.h"
#include "support/text_reference.h"
#include "zk/blev.h"
#include "zk/mem.h"
#include "zk/system_mouse.h"
#include "zk/text.h"
#include "src/debug.h"
#include "src/ui/layers.h"
#include "src/ui/userface.h"
#include "src/ui/text_display.h"

namespace {

using font_fixture::Fonts;
using text_reference::Picture;

constexpr int kMapW = 80, kMapH = 140;
constexpr uint8_t kBackground = 7;
constexpr int kAreaX = 10, kAreaY = 20, kAreaW = 60;

struct Frame {
    std::vector<uint8_t> pixels;  // the whole map
    uint32_t pointer;
};

class Display : public Fonts {
protected:
    struct Scratch {
        OPM map;
        ProcessedText pt;
        PrintArea area;
        TextStyle style;
        InputEvent event;
        char text[2048];
    };
    static inline Scratch* g = nullptr;
    static inline Display* self = nullptr;
    std::vector<Frame> frames;
    // The script: what the player does after each refreshed frame.
    std::function<void(size_t)> player;

    void SetUp() override {
        Fonts::SetUp();
        if (!g) g = static_cast<Scratch*>(x86_calloc(1, sizeof(Scratch)));
        std::memset(g, 0, sizeof *g);
        self = this;
        ASSERT_EQ(OPM_New(kMapW, kMapH, 1, Game_ToGame(&g->map), 0), 1);
        std::memset(Game_ToHost(g->map.data), kBackground, kMapW * kMapH);
        Flush_input_events();
        Mouse_state = UiMouseState{};
        DebugSwitch = 0;
        UI_refresh_hook = [] {
            const uint8_t* p = Game_ToHostAs<const uint8_t>(g->map.data);
            self->frames.push_back({std::vector<uint8_t>(p, p + kMapW * kMapH), UI_service_counters.shown_pointer});
            if (self->player) self->player(self->frames.size() - 1);
            // Past any sensible length a key ends whatever waits.
            if (self->frames.size() > 2000) self->post(BLEV_KEY);
        };
    }

    void TearDown() override {
        UI_refresh_hook = nullptr;
        OPM_Del(Game_ToGame(&g->map));
        Fonts::TearDown();
    }

    void use(uint16_t height) {
        g->area = PrintArea{kAreaX, kAreaY, kAreaW, height};
        TEXT_PushPA(Game_ToGame(&g->area));
        g->style = TextStyle{2, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font1), TEXT_LEFT, TEXT_NORS};
        TEXT_PushStyle(Game_ToGame(&g->style));
    }

    void post(uint32_t code) {
        BLEV_BuildEvent(&g->event, code, code == BLEV_KEY ? 'a' : 0);
        BLEV_PutEvent(Game_ToGame(&g->event));
    }
    void click() {
        post(BLEV_LEFT_DOWN);
        post(BLEV_LEFT_UP);
    }

    uint32_t put(const std::string& s) {
        std::memcpy(g->text, s.c_str(), s.size() + 1);
        return Game_ToGame(g->text);
    }

    // n different lines of 6 letters.
    static std::vector<std::string> lines_of(int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; i++) {
            std::string s = "ABCDEF";
            s[0] = char('A' + i % 26);
            s[1] = char('a' + i / 26);
            out.push_back(s);
        }
        return out;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string t;
        for (size_t i = 0; i < lines.size(); i++) t += lines[i] + (i + 1 < lines.size() ? "^" : "");
        return t;
    }

    // The map as the reference draws it: the background, and the lines in
    // the print area scrolled by offset.
    std::vector<uint8_t> reference(const std::vector<std::string>& lines, int height, int offset) {
        Picture p(kMapW, kMapH, kAreaX, kAreaY, kAreaW, height);
        std::fill(p.px.begin(), p.px.end(), kBackground);
        for (size_t i = 0; i < lines.size(); i++)
            text_reference::ref_print(p, 1, text_reference::NORS, kAreaX, kAreaY + int(9 * i) - offset, lines[i], 2,
                                      -1, 6);
        return p.px;
    }

    // The stacks and lists a display must leave as it found them.
    struct Stacks {
        uint32_t pointers, areas, shown_slots;
        bool operator==(const Stacks&) const = default;
    };
    static Stacks stacks() {
        uint32_t slots = 0;
        for (uint32_t s : Display_lists[Object_layer_depth]) slots += s != 0;
        return {UI_service_counters.pointer_depth, Mouse_area_depth, slots};
    }
    static int cached_blocks() {
        int n = 0;
        for (const MemoryHandle& h : MEM_Handles)
            if ((h.flags & MEM_HANDLE_ALLOCATED) && h.block && h.file_type == Game_ToGame(&Cached_text_line_type)) n++;
        return n;
    }
};

uint32_t pointer(int n) { return Mouse_pointer_address(n); }

// A 60 Hz timer stand-in for the display's pause.
struct Ticker {
    std::atomic<bool> stop{false};
    std::thread t{[this] {
        while (!stop) {
            Game_VSyncTick.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }};
    ~Ticker() {
        stop = true;
        t.join();
    }
};

TEST_F(Display, FittingTextsAndTheirWaits) {
    use(100);
    const std::vector<std::string> lines = lines_of(11);  // 99 pixels: fits
    const Stacks before = stacks();
    // Flags 0: drawn, no refresh, no wait.
    TEXT_DisplayProcessedText(Game_ToGame(&g->map), put(joined(lines)), 0);
    EXPECT_TRUE(frames.empty());
    const uint8_t* p = Game_ToHostAs<const uint8_t>(g->map.data);
    EXPECT_EQ(std::vector<uint8_t>(p, p + kMapW * kMapH), reference(lines, 100, 0));
    EXPECT_EQ(stacks(), before);

    struct Case {
        const char* name;
        uint16_t flags;
        uint16_t debug;
        size_t frames;  // refreshes until the display ends
    };
    // A click waits from before the display: it ends a plain wait at once,
    // but the pause drops it and the display waits for the next one.
    const Case cases[] = {{"wait", 1, 0, 1}, {"pause", 5, 0, 2}, {"pause skipped by the debug switch", 5, 1, 1}};
    Ticker ticker;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frames.clear();
        std::memset(Game_ToHost(g->map.data), kBackground, kMapW * kMapH);
        DebugSwitch = c.debug;
        click();
        player = [this](size_t f) {
            // The pointer of the wait is shown, and the mouse stays in the area.
            EXPECT_EQ(Mouse_area_depth, 1);
            if (f == 1) click();
        };
        const uint32_t start = Game_VSyncTick.load();
        TEXT_DisplayProcessedText(Game_ToGame(&g->map), put(joined(lines)), c.flags);
        EXPECT_EQ(frames.size(), c.frames);
        if (c.flags == 5 && !c.debug) {
            EXPECT_GE(Game_VSyncTick.load() - start, 40u);
        }
        for (const Frame& f : frames) EXPECT_EQ(f.pixels, reference(lines, 100, 0));
        EXPECT_EQ(stacks(), before);
        EXPECT_EQ(cached_blocks(), 0);
    }
}

// The text runs over two line blocks; the area is 100 pixels high.
class Scrolling : public Display, public ::testing::WithParamInterface<bool> {};

TEST_P(Scrolling, PagesGlidesAndScrollsFreely) {
    const bool cache = GetParam();
    use(100);
    const std::vector<std::string> lines = lines_of(40);  // 360 pixels
    const Stacks before = stacks();
    mouse_pos.y = kAreaY + 50;
    size_t free_start = 0;
    // Free scrolling: the pointer's row for each frame from the first.
    const int rows[] = {kAreaY + 50, kAreaY, kAreaY, kAreaY + 4, kAreaY + 8, kAreaY + 99, kAreaY + 95, kAreaY + 50};
    player = [&](size_t f) {
        if (UI_service_counters.change_pointer_calls == 0) {
            if (frames[f].pointer == pointer(20)) click();  // every wait gets its click
            return;
        }
        if (free_start == 0) free_start = f;
        const size_t k = f - free_start;
        if (k + 1 < std::size(rows)) mouse_pos.y = uint32_t(rows[k + 1]);
        else post(BLEV_KEY);
    };
    if (cache) {
        TEXT_DisplayProcessedText(Game_ToGame(&g->map), put(joined(lines)), 0);
    } else {
        TEXT_ProcessText(put(joined(lines)), Game_ToGame(&g->pt));
        ASSERT_EQ(uint32_t(g->pt.height), 360u);
        TEXT_DisplayTextBlock(Game_ToGame(&g->map), Game_ToGame(&g->pt), 0);
        TEXT_FreeProcessedText(Game_ToGame(&g->pt));
    }
    ASSERT_GT(free_start, 0u);
    // Every frame is the reference at some offset; collect those offsets.
    std::vector<std::vector<uint8_t>> refs;
    for (int o = 0; o <= 360; o++) refs.push_back(reference(lines, 100, o));
    std::vector<int> offsets;
    for (size_t f = 0; f < frames.size(); f++) {
        int found = -1;
        for (int o = 0; o <= 360 && found < 0; o++)
            if (frames[f].pixels == refs[size_t(o)]) found = o;
        ASSERT_GE(found, 0) << "frame " << f << " matches no offset";
        if (f < free_start && !offsets.empty() && offsets.back() == found) continue;  // a wait's frames
        offsets.push_back(found);
    }
    // Pages of 11 steps (99 pixels) while more than 200 pixels remain, the
    // glide to 360 - 100 - 1, then the free scrolling: 9 pixels up from the
    // top row, 5 from row 4, 1 from row 8, 8 down from the last row but
    // not past 259, 4 from row 95, none from the middle.
    std::vector<int> expected = {0};
    for (int o = 9; o <= 198; o += 9) expected.push_back(o);
    for (int o = 207; o <= 252; o += 9) expected.push_back(o);
    expected.push_back(259);
    for (int o : {259, 250, 241, 236, 235, 243, 247, 247}) expected.push_back(o);
    EXPECT_EQ(offsets, expected);
    ASSERT_EQ(frames.size(), free_start + 8);
    const int shown[] = {20, 9, 9, 9, 9, 10, 10, 20};
    for (size_t k = 0; k < 8; k++) EXPECT_EQ(frames[free_start + k].pointer, pointer(shown[k])) << k;
    EXPECT_EQ(stacks(), before);
    EXPECT_EQ(cached_blocks(), 0);
    EXPECT_EQ(layout_check::blocks_in_use(), 0);
}

INSTANTIATE_TEST_SUITE_P(LineCache, Scrolling, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cached" : "Direct"; });

TEST_F(Display, SmallAreasAndManyLines) {
    // An area under 9 pixels still moves a step a page; a text one pixel
    // taller than its area stays at offset 0.
    struct Case {
        uint16_t height;
        int lines;
        std::vector<int> offsets;
    };
    // (In an 8-pixel area every row is in the top band.)
    const Case cases[] = {{8, 3, {0, 9, 18, 13}}, {17, 2, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        frames.clear();
        std::memset(Game_ToHost(g->map.data), kBackground, kMapW * kMapH);
        use(c.height);
        const std::vector<std::string> lines = lines_of(c.lines);
        std::vector<std::vector<uint8_t>> refs;
        for (int o = 0; o <= 9 * c.lines; o++) refs.push_back(reference(lines, c.height, o));
        mouse_pos.y = kAreaY + c.height / 2;
        player = [&](size_t f) {
            if (UI_service_counters.change_pointer_calls == 0) {
                if (frames[f].pointer == pointer(20)) click();
            } else {
                post(BLEV_KEY);
            }
        };
        UI_service_counters.change_pointer_calls = 0;
        TEXT_DisplayProcessedText(Game_ToGame(&g->map), put(joined(lines)), 0);
        std::vector<int> offsets;
        for (const Frame& f : frames) {
            int found = -1;
            for (size_t o = 0; o < refs.size() && found < 0; o++)
                if (f.pixels == refs[o]) found = int(o);
            if (offsets.empty() || offsets.back() != found) offsets.push_back(found);
        }
        EXPECT_EQ(offsets, c.offsets);
        TEXT_PopStyle();
        TEXT_PopPA();
    }
    // 40 lines in a 360-pixel area: 30 come from the cache, the rest are printed.
    g->area = PrintArea{0, 0, kAreaW, 360};
    frames.clear();
    OPM_Del(Game_ToGame(&g->map));
    ASSERT_EQ(OPM_New(kAreaW, 360, 1, Game_ToGame(&g->map), 0), 1);
    TEXT_PushPA(Game_ToGame(&g->area));
    TEXT_PushStyle(Game_ToGame(&g->style));
    const std::vector<std::string> lines = lines_of(40);
    TEXT_DisplayProcessedText(Game_ToGame(&g->map), put(joined(lines)), 0);
    Picture p(kAreaW, 360, 0, 0, kAreaW, 360);
    for (size_t i = 0; i < lines.size(); i++)
        text_reference::ref_print(p, 1, text_reference::NORS, 0, int(9 * i), lines[i], 2, -1, 6);
    const uint8_t* px = Game_ToHostAs<const uint8_t>(g->map.data);
    EXPECT_EQ(std::vector<uint8_t>(px, px + kAreaW * 360), p.px);
    TEXT_PopStyle();
    TEXT_PopPA();
}

}  // namespace
