// The on-screen keyboard: moving the cursor, collecting and sending the text
// as key events that reach the game as typed keys, painting and drawing.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/display.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/ports.h"
#include "platform/vkeyboard.h"

namespace {

class VirtualKeyboard : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }
    void SetUp() override {
        VK_Visible = 0;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        VirtualKeyboard_Show();
    }
    void TearDown() override {
        VirtualKeyboard_Delete();
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    // Presses keys given as a string: > < v ^ move, R is Return, B is
    // Backspace, T is Tab, F is F15.
    static void press(const std::string& keys) {
        for (char c : keys) {
            SDL_Keycode k = c == '>' ? SDLK_RIGHT : c == '<' ? SDLK_LEFT : c == 'v' ? SDLK_DOWN
                          : c == '^' ? SDLK_UP : c == 'R' ? SDLK_RETURN : c == 'B' ? SDLK_BACKSPACE
                          : c == 'T' ? SDLK_TAB : SDLK_F15;
            SDL_Event ev{};
            ev.type = SDL_KEYDOWN;
            ev.key.keysym.sym = k;
            VirtualKeyboard_Event(&ev);
            ev.type = SDL_KEYUP;  // releases do nothing
            VirtualKeyboard_Event(&ev);
        }
    }
    // The key events sent, as "+sym" and "-sym" (Shift keys as +LS, -RS ...).
    static std::vector<std::string> sent(std::vector<SDL_Event>* events = nullptr) {
        std::vector<std::string> out;
        SDL_Event ev;
        while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) == 1) {
            EXPECT_EQ(ev.key.keysym.mod, 0);
            std::string name = ev.key.keysym.sym == SDLK_LSHIFT   ? "LS"
                               : ev.key.keysym.sym == SDLK_RSHIFT ? "RS"
                                                                  : std::string(1, char(ev.key.keysym.sym));
            out.push_back((ev.type == SDL_KEYDOWN ? "+" : "-") + name);
            if (events) events->push_back(ev);
        }
        return out;
    }
    static std::string typed() {
        std::string s;
        for (const std::string& e : sent())
            if (e[0] == '+' && e.size() == 2) s += e[1];
        return s;
    }
};

TEST_F(VirtualKeyboard, TypedTextReachesTheGameAsKeys) {
    // H (row 0, column 7); page 1, i (column 8); ! (row 2, column 0, reached
    // by wrapping left); the done key (row 3, left of column 0); done.
    press(">>>>>>>R" "T>R" "vv<<<<<<<<R" "v<R");
    EXPECT_FALSE(VK_Visible);
    std::vector<SDL_Event> events;
    const std::vector<std::string> want = {"-RS", "+LS", "+H", "-H", "-LS", "+i", "-i", "+LS", "+!", "-!", "-LS"};
    EXPECT_EQ(sent(&events), want);

    // Back through the event loop's queueing into the game's keyboard buffer.
    SDL_Window* w = SDL_CreateWindow("vk", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    Game_Window = w;
    Game_KQueueRead = Game_KQueueWrite = Game_KBufferRead = Game_KBufferWrite = 0;
    Game_InterruptTable[9] = 1;
    Input_WindowState st;
    for (const SDL_Event& ev : events) Input_QueueKeyEvent(st, ev);
    Game_ProcessKEvents();
    std::string chars;
    for (uint32_t i = Game_KBufferRead; i != Game_KBufferWrite; i++)
        if (Game_KBuffer[i] & 0xFF) chars += char(Game_KBuffer[i] & 0xFF);
    EXPECT_EQ(chars, "Hi!");
    EXPECT_EQ(Game_KBuffer[1], 0x23002348u) << "H with its scan code";
    Game_Window = nullptr;
    Game_InterruptTable[9] = 0;
    SDL_DestroyWindow(w);
}

TEST_F(VirtualKeyboard, CursorMovesAndWraps) {
    const struct {
        const char* keys;  // ending on the done key
        const char* text;
    } cases[] = {
        {"<R" "vvvR", "M"},              // column 0 wraps to 12; row 3 column 12 is done
        {"^R" "<R", ","},                // row 0 wraps to 3
        {"vvv<>R" "<R", ","},            // Right from done goes to column 0
        {"RR" "vvv<<R" ">R", "A"},       // Left from done goes to the delete key
        {"vvv<^R" "vR", "="},            // Up from done: column 12 of row 2
        {"vvv>>>>>>>>>R" ">>R", "\b"},   // column 9 types the backspace character
        {"vvv>>>>>>>>R" ">>>R", " "},
        {"TvvvR" "<R", "<"},
        {"Tvv<R" "vR", "+"},
    };
    for (const auto& c : cases) {
        VirtualKeyboard_Show();
        press(c.keys);
        EXPECT_FALSE(VK_Visible) << c.keys;
        EXPECT_EQ(typed(), c.text) << c.keys;
    }
    VirtualKeyboard_Show();
    press("RF");  // F15 hides without sending
    EXPECT_FALSE(VK_Visible);
    EXPECT_TRUE(sent().empty());
}

TEST_F(VirtualKeyboard, TextEditingAndLimits) {
    press(std::string(27, 'R'));  // A 27 times: the 27th is not taken
    press("vvv<R");
    EXPECT_EQ(typed(), std::string(26, 'A'));

    VirtualKeyboard_Show();
    press("R>R>RB" "vvv>>>>>>>>R" ">R");  // A B C, Backspace, the delete key; done
    EXPECT_EQ(typed(), "A");

    VirtualKeyboard_Show();
    press("vvv<R");  // done with an empty text only hides
    EXPECT_FALSE(VK_Visible);
    EXPECT_TRUE(sent().empty());
}

// Ink in a one-bit surface's rectangle.
int ink(SDL_Surface* s, int x0, int y0, int w, int h) {
    int n = 0;
    const auto* p = static_cast<const uint8_t*>(s->pixels);
    for (int y = y0; y < y0 + h; y++)
        for (int x = x0; x < x0 + w; x++) n += (p[y * s->pitch + x / 8] >> (7 - x % 8)) & 1;
    return n;
}

TEST_F(VirtualKeyboard, GlyphsAreOredInAtAnyColumn) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 60, 1, SDL_PIXELFORMAT_INDEX1MSB);
    ASSERT_NE(s, nullptr);
    std::memset(s->pixels, 0, size_t(s->pitch) * s->h);
    VirtualKeyboard_DrawGlyph(s, '|', 0, 0);
    const int one = ink(s, 0, 0, 100, 60);
    EXPECT_GT(one, 0);
    // The same glyph three pixels further right: the same shape, shifted.
    std::memset(s->pixels, 0, size_t(s->pitch) * s->h);
    VirtualKeyboard_DrawGlyph(s, '|', 3, 0);
    EXPECT_EQ(ink(s, 0, 0, 100, 60), one);
    EXPECT_EQ(ink(s, 0, 0, 3, 60), 0);
    // ORed: what was there stays.
    static_cast<uint8_t*>(s->pixels)[0] = 0x80;
    VirtualKeyboard_DrawGlyph(s, '|', 3, 0);
    EXPECT_EQ(ink(s, 0, 0, 100, 60), one + 1);
    // Characters without a glyph, and glyphs past the edge.
    VirtualKeyboard_DrawGlyph(s, 1, 0, 0);
    VirtualKeyboard_DrawGlyph(s, 200, 0, 0);
    VirtualKeyboard_DrawGlyph(s, 'W', 80, 40);
    VirtualKeyboard_DrawGlyph(s, 'W', -30, -50);
    SDL_FreeSurface(s);
}

TEST_F(VirtualKeyboard, LongTextTakesTwoLines) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, VK_WIDTH, VK_HEIGHT, 1, SDL_PIXELFORMAT_INDEX1MSB);
    ASSERT_NE(s, nullptr);
    press(std::string(13, 'R'));
    VirtualKeyboard_Paint(s);
    EXPECT_EQ(ink(s, 0, 246, VK_WIDTH, 56), 0);
    EXPECT_GT(ink(s, 13 * 42 - 42 + 6, 306, 40, 56), 0) << "13 characters on the lower line";
    press("R");
    VirtualKeyboard_Paint(s);
    EXPECT_GT(ink(s, 12 * 42 + 6, 246, 40, 56), 0) << "13 on the upper line";
    EXPECT_GT(ink(s, 6, 306, 40, 56), 0) << "the 14th below";
    EXPECT_EQ(ink(s, 42 + 6, 306, VK_WIDTH - 48, 56), 0);
    // The cursor cell is inverted: mostly ink where no glyph is.
    EXPECT_EQ(ink(s, 4, 4, 2, 60), 120);
    press("vvv<");
    VirtualKeyboard_Paint(s);
    EXPECT_EQ(ink(s, 466, 184, 2, 60), 120) << "the done key is one wide cell";
    EXPECT_EQ(ink(s, 548, 184, 2, 60), 120);
    EXPECT_EQ(ink(s, 4, 4, 2, 60), 0);
    SDL_FreeSurface(s);
}

TEST_F(VirtualKeyboard, DrawsCentredAndTranslucentOverThePicture) {
    SDL_Window* w = SDL_CreateWindow("vk", 0, 0, 720, 480, SDL_WINDOW_HIDDEN);
    ASSERT_NE(w, nullptr);
    SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(r, nullptr);
    Game_Renderer = r;
    Picture_Width = 720;
    Picture_Height = 480;
    Game_ScalingQuality = 0;
    SDL_SetRenderDrawColor(r, 200, 0, 0, 255);
    SDL_RenderClear(r);
    VirtualKeyboard_Draw();
    uint8_t px[4];
    auto pixel = [&](int x, int y) {
        SDL_Rect one = {x, y, 1, 1};
        SDL_RenderReadPixels(r, &one, SDL_PIXELFORMAT_ARGB8888, px, 4);
        return uint32_t(px[2]) << 16 | uint32_t(px[1]) << 8 | px[0];
    };
    // 623 by 368 at (48, 56). Outside: untouched; in the cursor's cell
    // (no glyph there): white; between keys: half black over the red.
    EXPECT_EQ(pixel(40, 100), 0xC80000u);
    EXPECT_EQ(pixel(48 + 10, 56 + 30), 0xFFFFFFu);
    const uint32_t between = pixel(48 + 1, 56 + 1);
    EXPECT_NEAR(int(between >> 16), 100, 2);
    EXPECT_EQ(between & 0xFFFF, 0u);

    VirtualKeyboard_Delete();  // hidden: draws nothing
    SDL_RenderClear(r);
    VirtualKeyboard_Draw();
    EXPECT_EQ(pixel(48 + 10, 56 + 30), 0xC80000u);
    Game_Renderer = nullptr;
    SDL_DestroyRenderer(r);
    SDL_DestroyWindow(w);
}

}  // namespace
