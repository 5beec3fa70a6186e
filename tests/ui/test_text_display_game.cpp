// Text display in the headless test game: the interface started on FONTS0,
// input arriving as SDL events through the platform's delivery and the click
// machine, and every refreshed frame converted by the platform's flip,
// presented through a software renderer and read back. A fitting text with
// the pause ignores the clicks of its first 40 ticks; a tall text pages by
// clicks, glides and scrolls freely with the pointer in the bands until a
// key; each picture shown equals the reference renderer's at its offset,
// with and without the line cache.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/ports.h"
#include "src/data_fixture.h"
#include "src/ui/colours.h"
#include "src/ui/interface.h"
#include "src/ui/pointers.h"
#include "src/ui/refresh.h"
#include "support/font_images.h"
#include "support/text_reference.h"
#include "support/ui_game.h"
#include "zk/dsa.h"
#include "zk/error_capture.h"
#include "zk/mem.h"
#include "zk/text.h"
#include "src/ui/text_display.h"

namespace {

using text_reference::Picture;

constexpr int W = ui_game::W, H = ui_game::H;
constexpr uint8_t kBackground = 7;
constexpr int kAreaX = 100, kAreaY = 40, kAreaW = 60;

// The colour the renderer shows for a palette index: the 6-bit DAC value
// widened as the platform widens it.
uint32_t shown_colour(uint8_t index) {
    uint32_t rgb = 0;
    for (int c = 0; c < 3; c++) {
        const uint32_t dac = Screen_palette.colours[index][c] >> 2;
        rgb = (rgb << 8) | (((dac * 4) | (dac / 16)) & 0xFF);
    }
    return rgb;
}

// The presented picture: the shown page through the platform's basic flip
// into a streaming texture, copied by a software renderer and read back.
struct Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::vector<uint32_t> converted = std::vector<uint32_t>(720 * 480);

    bool open() {
        renderer = SDL_CreateRenderer(ui_game::window, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer) return false;
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 720, 480);
        return texture != nullptr;
    }
    void close() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        texture = nullptr;
        renderer = nullptr;
    }
    // The picture the player sees now, 720 x 480 RGB.
    std::vector<uint32_t> read() {
        const uint8_t* page = Game_FrameBuffer + size_t(Game_DisplayStart.load()) * W;
        Display_BasicFlip(page, converted.data());
        std::vector<uint32_t> out(720 * 480);
        if (SDL_UpdateTexture(texture, nullptr, converted.data(), 720 * 4) != 0) return {};
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), 720 * 4) != 0) return {};
        for (uint32_t& p : out) p &= 0xFFFFFF;
        return out;
    }
};

// The page the reference renderer expects: the background, and the lines in
// the print area scrolled by offset.
std::vector<uint8_t> reference(const std::vector<std::string>& lines, int height, int offset) {
    Picture p(W, H, kAreaX, kAreaY, kAreaW, height);
    std::fill(p.px.begin(), p.px.end(), kBackground);
    for (size_t i = 0; i < lines.size(); i++)
        text_reference::ref_print(p, 1, text_reference::NORS, kAreaX, kAreaY + int(9 * i) - offset, lines[i], 2, -1,
                                  6);
    return p.px;
}

std::vector<uint32_t> presented(const std::vector<uint8_t>& page) {
    std::vector<uint32_t> out(720 * 480);
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 720; x++) out[size_t(y) * 720 + x] = shown_colour(page[size_t((y / 2) * W + x / 2)]);
    return out;
}

// n different lines of 6 letters.
std::vector<std::string> lines_of(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; i++) {
        std::string s = "ABCDEF";
        s[0] = char('A' + i % 26);
        s[1] = char('a' + i / 26);
        out.push_back(s);
    }
    return out;
}
std::string joined(const std::vector<std::string>& lines) {
    std::string t;
    for (size_t i = 0; i < lines.size(); i++) t += lines[i] + (i + 1 < lines.size() ? "^" : "");
    return t;
}

struct Seen {
    uint32_t tick;
    uint32_t pointer;
    int offset;   // -1: the page matches no offset
    bool shown;   // the presented picture equals the reference at offset
};

class TextDisplayGame : public data_test::DataDir {
protected:
    static void TearDownTestSuite() {
        presenter.close();
        ui_game::close_window();
    }
    void SetUp() override {
        ASSERT_TRUE(game.start(6000));
        DataDir::SetUp();
        put_library("XLDLIBS/FONTS0.XLD", {font_fixture::images(0), font_fixture::images(1)});
        mount();
        ASSERT_NE(Start_interface(DSA_Screen.map), 0);
        if (!presenter.renderer) {
            ASSERT_TRUE(presenter.open());
        }
        // The screen shows the UI's palette, which the next refresh puts out.
        DSA_Screen.palette = Game_ToGame(&Screen_palette);
        Screen_palette.count = 256;
        for (int i = 0; i < 256; i++) {
            Screen_palette.colours[i][0] = uint8_t(i);
            Screen_palette.colours[i][1] = uint8_t(i * 7);
            Screen_palette.colours[i][2] = uint8_t(255 - i);
        }
        Palette_changed = 1;
        screen = Game_ToHostAs<OPM>(DSA_Screen.map);
        std::memset(Game_ToHost(screen->data), kBackground, size_t(W) * H);
        screen->flags |= OPM_FLAG_CHANGED;
        area = PrintArea{kAreaX, kAreaY, kAreaW, 100};
        style = TextStyle{2, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font1), TEXT_LEFT, TEXT_NORS};
        TEXT_PushPA(Game_ToGame(&area));
        TEXT_PushStyle(Game_ToGame(&style));
        self = this;
        UI_refresh_hook = [] { self->look(); };
    }
    void TearDown() override {
        UI_refresh_hook = nullptr;
        TEXT_PopStyle();
        TEXT_PopPA();
        EXPECT_FALSE(game.watchdog_fired());
        Exit_interface();
        error_capture::take();
        game.stop();
        DataDir::TearDown();
    }

    // After each refresh: which offset the shown page is at, and whether the
    // renderer shows exactly that reference; then the player's reaction.
    void look() {
        const uint8_t* page = Game_FrameBuffer + size_t(Game_DisplayStart.load()) * W;
        const std::vector<uint8_t> shown_page(page, page + size_t(W) * H);
        int offset = -1;
        for (int o = 0; o <= 9 * int(lines.size()) && offset < 0; o++)
            if (ref(o) == shown_page) offset = o;
        bool same = false;
        if (offset >= 0) {
            const std::vector<uint32_t> got = presenter.read(), want = presented(ref(offset));
            same = got == want;
        }
        seen.push_back({game.ticks(), UI_service_counters.shown_pointer, offset, same});
        if (player) player();
    }
    const std::vector<uint8_t>& ref(int offset) {
        auto it = refs.find(offset);
        if (it == refs.end()) it = refs.emplace(offset, reference(lines, area.height, offset)).first;
        return it->second;
    }
    uint32_t text(const std::string& s) {
        std::memcpy(text_buffer, s.c_str(), s.size() + 1);
        return Game_ToGame(text_buffer);
    }
    void click(uint32_t tick) {
        game.press(tick);
        game.release(tick + 2);
    }

    static inline Presenter presenter;
    static inline TextDisplayGame* self = nullptr;
    static inline PrintArea area{};
    static inline TextStyle style{};
    static inline char text_buffer[2048];
    static inline ProcessedText processed{};
    ui_game::Game game;
    OPM* screen = nullptr;
    std::vector<std::string> lines;
    std::map<int, std::vector<uint8_t>> refs;
    std::vector<Seen> seen;
    std::function<void()> player;
};

TEST_F(TextDisplayGame, FittingTextWithThePauseIgnoresEarlyClicks) {
    lines = lines_of(11);  // 99 pixels in a 100-pixel area
    const uint32_t start = game.ticks();
    click(start + 5);
    click(start + 20);
    click(start + 70);
    TEXT_DisplayProcessedText(DSA_Screen.map, text(joined(lines)), 5);
    ASSERT_FALSE(seen.empty());
    // Neither early click ended it: the display ended with the third.
    EXPECT_GE(seen.back().tick, start + 70);
    EXPECT_LE(seen.back().tick, start + 80);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.offset, 0) << "tick " << s.tick;
        EXPECT_TRUE(s.shown) << "tick " << s.tick;
    }
    // The pause refreshes nothing for 40 ticks; the wait after it shows pointer 20.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_GE(seen[1].tick, seen[0].tick + 40);
    EXPECT_EQ(seen.back().pointer, Mouse_pointer_address(20));
}

class TextDisplayScrolling : public TextDisplayGame, public ::testing::WithParamInterface<bool> {};

TEST_P(TextDisplayScrolling, PagesByClicksThenGlidesAndScrollsFreelyUntilAKey) {
    const bool cache = GetParam();
    lines = lines_of(40);  // 360 pixels in a 100-pixel area
    uint32_t free_start = 0;
    // Once free: the pointer to the top row (9 pixels a frame up), then to
    // the bottom band's middle (row 95: 4 a frame down), then a key.
    player = [&] {
        const uint32_t now = game.ticks();
        if (free_start) return;
        if (UI_service_counters.change_pointer_calls > 0) {
            free_start = now;
            game.move(now + 1, kAreaX + 10, kAreaY);
            game.move(now + 4, kAreaX + 10, kAreaY + 95);
            game.key(now + 8, SDLK_a);
        } else if (seen.back().pointer == Mouse_pointer_address(20) &&
                   (seen.size() < 2 || seen[seen.size() - 2].pointer != seen.back().pointer)) {
            click(now + 1);  // one click for each wait
        }
    };
    UI_service_counters.change_pointer_calls = 0;
    if (cache) {
        TEXT_DisplayProcessedText(DSA_Screen.map, text(joined(lines)), 0);
    } else {
        TEXT_ProcessText(text(joined(lines)), Game_ToGame(&processed));
        ASSERT_EQ(uint32_t(processed.height), 360u);
        TEXT_DisplayTextBlock(DSA_Screen.map, Game_ToGame(&processed), 0);
        TEXT_FreeProcessedText(Game_ToGame(&processed));
    }
    ASSERT_NE(free_start, 0u);
    std::vector<int> offsets;
    for (const Seen& s : seen) {
        ASSERT_GE(s.offset, 0) << "tick " << s.tick << " shows no offset";
        EXPECT_TRUE(s.shown) << "tick " << s.tick;
        if (s.tick <= free_start && !offsets.empty() && offsets.back() == s.offset) continue;  // a wait's frames
        offsets.push_back(s.offset);
    }
    // Pages of 99 pixels in 9-pixel steps while more than two heights remain,
    // the glide to 360 - 100 - 1, then up by 9 from the top row and down by 4
    // from row 95 until the key.
    std::vector<int> expected;
    for (int o = 0; o <= 252; o += 9) expected.push_back(o);
    expected.push_back(259);
    ASSERT_GE(offsets.size(), expected.size());
    EXPECT_EQ(std::vector<int>(offsets.begin(), offsets.begin() + long(expected.size())), expected);
    // In the free part each frame moves by the band's speed.
    std::vector<int> steps;
    for (size_t i = expected.size(); i < offsets.size(); i++) steps.push_back(offsets[i] - offsets[i - 1]);
    ASSERT_FALSE(steps.empty());
    bool up = false, down = false;
    for (int d : steps) {
        EXPECT_TRUE(d == 0 || d == -9 || d == 4) << d;
        up |= d == -9;
        down |= d == 4 && up;
    }
    EXPECT_TRUE(up) << "no frame scrolled up in the top row";
    EXPECT_TRUE(down) << "no frame scrolled down in the bottom band";
    EXPECT_EQ(MEM_CheckMemory(), 1);
}

INSTANTIATE_TEST_SUITE_P(LineCache, TextDisplayScrolling, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Cached" : "Direct"; });

}  // namespace
