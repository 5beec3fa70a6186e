// Text library: font tables, the style stack, glyph drawing against a plain
// reference renderer, commands, measuring, field wrappers, justified lines,
// the print-area stack and text areas.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gamemem.h"
#include "support/build_paths.h"
#include "support/font_fixture.h"
#include "support/text_reference.h"
#include "zk/mem.h"
#include "zk/opm.h"
#include "zk/text.h"

namespace {

using data_test::error_lines;
using namespace text_reference;
using font_fixture::Fonts;

// ---- The library's side -----------------------------------------------------------

class Text : public Fonts {
protected:
    // Records the library gets addresses of live in the game memory.
    struct Records {
        OPM map;
        TextStyle style;
        char text[512];
    };
    Records* g = nullptr;
    OPM& map = scratch().map;

    static Records& scratch() {
        static Records* r = static_cast<Records*>(x86_calloc(1, sizeof(Records)));
        return *r;
    }

    void SetUp() override {
        Fonts::SetUp();
        g = &scratch();
        std::memset(g, 0, sizeof *g);
    }

    uint32_t map_address() { return Game_ToGame(&g->map); }

    void make_map(int w, int h, int cl, int ct, int cw, int ch) {
        ASSERT_EQ(OPM_New(w, h, 1, map_address(), 0), 1);
        map.clip_x = int16_t(cl);
        map.clip_y = int16_t(ct);
        map.clip_width = int16_t(cw);
        map.clip_height = int16_t(ch);
    }

    void TearDown() override {
        if (map.flags) OPM_Del(map_address());
        Fonts::TearDown();
    }

    std::vector<uint8_t> pixels() {
        const uint8_t* d = Game_ToHostAs<const uint8_t>(map.data);
        return std::vector<uint8_t>(d, d + map.width * map.height);
    }

    void clear() {
        std::memset(Game_ToHost(map.data), 0, size_t(map.width * map.height));
        map.flags &= ~OPM_FLAG_CHANGED;
    }

    // Pushes a style of its own.
    void push(uint16_t ink, uint16_t shadow, int font, int st, uint8_t alignment = TEXT_LEFT,
              uint16_t paper = TEXT_NO_PAPER) {
        g->style = TextStyle{ink, shadow, paper, Game_ToGame(font ? &TEXT_Font1 : &TEXT_Font0),
                             alignment, uint8_t(st)};
        TEXT_PushStyle(Game_ToGame(&g->style));
    }

    // A text in game memory (kept until the next call).
    uint32_t text(const std::string& s) {
        std::memcpy(g->text, s.c_str(), s.size() + 1);
        return Game_ToGame(g->text);
    }
};

TEST_F(Text, TablesOfTheFonts) {
    // Character map: a few entries of every kind, and the codes without a glyph.
    struct { uint8_t c, g; } cases[] = {
        {'a', 1},  {'z', 26},  {'A', 27},  {'Z', 52},  {'1', 53},  {'9', 61},  {'0', 62},
        {'!', 78}, {'\\', 78}, {'@', 93},  {0x84, 63}, {0x81, 67}, {0xE1, 69}, {0xA3, 111},
        {'[', 0},  {']', 0},   {'^', 0},   {'|', 0},   {'}', 0},   {'~', 0},   {' ', 0},
        {'_', 0},  {'`', 0},   {0xFF, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TEXT_CharacterMap[c.c - 32], c.g) << int(c.c);
    for (int g = 0; g < 112; g++) {
        EXPECT_EQ(TEXT_Font0Widths[g], kFont0Widths[g]);
        EXPECT_EQ(TEXT_Font0DoubleWidths[g], 2 * kFont0Widths[g]);
    }
    EXPECT_EQ(TEXT_Font1Widths[0], 0);
    EXPECT_EQ(TEXT_Font1Widths[110], 8);
    EXPECT_EQ(TEXT_Font1Widths[111], 0);
    EXPECT_EQ(TEXT_Font1DoubleWidths[111], 8);
    EXPECT_EQ(TEXT_Font1DoubleWidths[5], 16);

    // The pairs were converted once to glyph numbers: first F-a, last l-9,
    // 263 of them, and a second preparation changes nothing.
    EXPECT_EQ(TEXT_Font0Pairs[0], 0xFF);
    EXPECT_EQ(TEXT_Font0Pairs[1], 0xFF);
    EXPECT_EQ(TEXT_Font0Pairs[2], 32);
    EXPECT_EQ(TEXT_Font0Pairs[3], 1);
    EXPECT_EQ(TEXT_Font0Pairs[2 + 2 * 262], 12);
    EXPECT_EQ(TEXT_Font0Pairs[3 + 2 * 262], 61);
    EXPECT_EQ(TEXT_Font0Pairs[2 + 2 * 263], 0);
    EXPECT_EQ(TEXT_Font0Pairs[3 + 2 * 263], 0);
    std::vector<uint8_t> before(TEXT_Font0Pairs, TEXT_Font0Pairs + sizeof TEXT_Font0Pairs);
    TEXT_PrepareFont(Game_ToGame(&TEXT_Font0));
    EXPECT_EQ(before, std::vector<uint8_t>(TEXT_Font0Pairs, TEXT_Font0Pairs + sizeof TEXT_Font0Pairs));
    // 'P' takes F's list without 'r': P-q then P-s.
    const uint8_t* p = TEXT_Font0Pairs + 2;
    int after_p = 0;
    for (int i = 0; i < 263; i++)
        if (p[2 * i] == 42) after_p++;  // 'P'
    EXPECT_EQ(after_p, 36 + 1);  // and P-j among the pairs before j
}

TEST_F(Text, StyleStackOverflowUnderflowAndRefusedPushes) {
    TextStyle styles[8];
    for (int i = 0; i < 8; i++) {
        styles[i] = TextStyle{uint16_t(i), 0, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), 0, 0};
        TEXT_PushStyle(Game_ToGame(&styles[i]));
    }
    EXPECT_EQ(TEXT_StyleDepth, 7);
    EXPECT_EQ(TEXT_StyleStack[7], Game_ToGame(&styles[6]));
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: Text-style stack overflow.\n"});
    // The refused push's pop changes nothing; the next pop drops the seventh.
    TEXT_PopStyle();
    EXPECT_EQ(TEXT_StyleDepth, 7);
    TEXT_PopStyle();
    EXPECT_EQ(TEXT_StyleDepth, 6);
    for (int i = 0; i < 6; i++) TEXT_PopStyle();
    EXPECT_TRUE(error_lines().empty());
    TEXT_PopStyle();
    EXPECT_EQ(TEXT_StyleDepth, 0);
    EXPECT_EQ(TEXT_StyleStack[0], Game_ToGame(&TEXT_DefaultStyle));
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: Text-style stack underflow.\n"});
}

TEST_F(Text, ErrorMessages) {
    for (uint16_t code : {0, 1, 2, 3, 4, 5, 6, 7}) TEXT_Error(code);
    EXPECT_EQ(error_lines(), (std::vector<std::string>{
                                 "Text functions: Illegal error code.\n",
                                 "Text functions: Text-style stack overflow.\n",
                                 "Text functions: Text-style stack underflow.\n",
                                 "Text functions: PA stack overflow.\n",
                                 "Text functions: PA stack underflow.\n",
                                 "Text functions: Could not allocate memory\n",
                                 "Text functions: Text command too short\n",
                                 "Text functions: Illegal error code.\n",
                             }));
}

// Every style of both fonts, with and without a shadow, and glyphs cut at
// each edge of the clip rectangle, equal the reference pixel for pixel.
TEST_F(Text, GoldenPicturesOfEveryStyle) {
    const int W = 120, H = 64, CL = 6, CT = 5, CW = 100, CH = 50;
    make_map(W, H, CL, CT, CW, CH);
    struct Place { int x, y; } places[] = {
        {CL - 5, 20}, {40, CT - 6}, {CL + CW - 9, 22}, {60, CT + CH - 7}, {20, 24}};
    for (int font = 0; font < 2; font++)
        for (int st = 0; st < 5; st++)
            for (int shadow : {-1, 0, 4}) {
                SCOPED_TRACE(testing::Message() << "font " << font << " style " << st << " shadow " << shadow);
                clear();
                push(3, shadow < 0 ? TEXT_NO_SHADOW : uint16_t(shadow), font, st);
                Picture want(W, H, CL, CT, CW, CH);
                for (const Place& pl : places) {
                    TEXT_Print(map_address(), int16_t(pl.x), int16_t(pl.y), text("Fab Hi!"));
                    ref_print(want, font, st, pl.x, pl.y, "Fab Hi!", 3, shadow, kRef[font][st].baseline);
                }
                TEXT_PopStyle();
                EXPECT_EQ(pixels(), want.px);
            }
}

// The backslash shares the exclamation mark's glyph: a font need not hold
// any glyph the character map gives no character.
TEST_F(Text, BackslashDrawsAsTheExclamationMark) {
    const int W = 60;
    make_map(W, 20, 0, 0, W, 20);
    for (int font = 0; font < 2; font++) {
        push(1, TEXT_NO_SHADOW, font, TEXT_NORS);
        clear();
        TEXT_Print(map_address(), 2, 2, text("a!b"));
        const std::vector<uint8_t> exclamation = pixels();
        clear();
        TEXT_Print(map_address(), 2, 2, text("a\\b"));
        EXPECT_EQ(pixels(), exclamation) << "font " << font;
        TEXT_PopStyle();
    }
}

TEST_F(Text, BigGlyphStandsOnTheLineBaselineAndInkTableBounds) {
    make_map(80, 40, 0, 0, 80, 40);
    push(2, TEXT_NO_SHADOW, 0, TEXT_NORS);
    TEXT_Print(map_address(), 2, 20, text("a{BIG }b"));
    Picture want(80, 40, 0, 0, 80, 40);
    ref_print(want, 0, TEXT_NORS, 2, 20, "a", 2, -1, 6);
    // b follows a (width 4 + spacing 1) and is shifted up by 13 - 6 rows.
    ref_print(want, 0, TEXT_BIG, 7, 20, "b", 2, -1, 6);
    EXPECT_EQ(pixels(), want.px);

    // An ink beyond the table draws in ink 0's colours and stays stored.
    clear();
    TEXT_Print(map_address(), 2, 2, text("{INK 200}a"));
    EXPECT_EQ(TEXT_WorkingStyle.ink, 200);
    Picture ink0(80, 40, 0, 0, 80, 40);
    ref_print(ink0, 0, TEXT_NORS, 2, 2, "a", 0, -1, 6);
    EXPECT_EQ(pixels(), ink0.px);
    TEXT_PopStyle();
}

TEST_F(Text, ChangedBitOnlyWhenTheCellTouchesTheClip) {
    make_map(64, 32, 10, 10, 20, 10);
    push(2, TEXT_NO_SHADOW, 0, TEXT_NORS);
    struct { int x, y; bool changed; } cases[] = {
        {2, 12, false},  // cell columns 2..9: just left of the clip
        {3, 12, true},   // 3..10 touches column 10
        {30, 12, false}, // right of the clip
        {12, 20, false}, // below
        {12, 2, false},  // rows 2..9: above
        {12, 3, true},   // rows 3..10 touch row 10
    };
    for (const auto& c : cases) {
        clear();
        // '.' has a single pixel low in its cell: a touching cell marks the
        // map changed even where no pixel lands inside.
        TEXT_Print(map_address(), int16_t(c.x), int16_t(c.y), text("."));
        EXPECT_EQ((map.flags & OPM_FLAG_CHANGED) != 0, c.changed) << c.x << "," << c.y;
    }
    TEXT_PopStyle();
}

TEST_F(Text, MeasuringAndCommands) {
    struct { const char* text; uint16_t width, height; } cases[] = {
        {"", 0, 8},
        {"a", 4, 8},
        {" ", 2, 8},
        {"F", 4, 8},
        {"Fa", 8, 8},               // 4 + 1 + 4, one pixel of kerning
        {"aF", 9, 8},
        {"a{BIG }a", 4 + 1 + 8, 16},
        {"{HJMP010}a", 14, 8},
        {"{HJMP 010}a", 5, 8},      // the argument is the three characters " 01"
        {"{CAPI}a", 16 + 4, 16},    // CAPI sets FAHI: spacing 2 after, not counted
        {"a[]^|}~`b", 9, 8},        // characters without a glyph add nothing
        {"{XYZW}x", 4, 8},
        {"ab{BLOK 002}cd", 9, 8},
        {"{TECF}ab", 17, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t w = 0xEEEE, h = 0xEEEE;
        EXPECT_EQ(TEXT_GetTextWidth(text(c.text)), c.width);
        TEXT_GetTextSize(text(c.text), Game_ToGame(&w), Game_ToGame(&h));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
    }
    EXPECT_TRUE(error_lines().empty());
    EXPECT_EQ(TEXT_GetTextWidth(text("{INK}x")), 4);
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: Text command too short\n"});
}

TEST_F(Text, PrintedCommands) {
    make_map(80, 20, 0, 0, 80, 20);
    struct { const char* printed; const char* reference; int ink; } cases[] = {
        {"{INK 003}abc", "abc", 3},
        {"abc", "abc", 2},          // the colour change did not outlive its print
        {"{INK}abc", "abc", 2},     // too short: reported, then printed in the top's ink
        {"{XYZW}abc", "abc", 2},
        {"{CNTR}abc", "abc", 2},    // a layout command has no effect when printing
        {"ab{BLOK 002}cd", "ab", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        clear();
        TEXT_Print(map_address(), 1, 1, text(c.printed));
        Picture want(80, 20, 0, 0, 80, 20);
        ref_print(want, 0, 0, 1, 1, c.reference, c.ink, 0, 6);
        EXPECT_EQ(pixels(), want.px);
    }
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: Text command too short\n"});

    // Printing stops at the map's width; a text starting beyond it draws nothing.
    clear();
    TEXT_Print(map_address(), 80, 1, text("abc"));
    EXPECT_EQ(pixels(), std::vector<uint8_t>(80 * 20, 0));
    EXPECT_EQ(map.flags & OPM_FLAG_CHANGED, 0u);
}

TEST_F(Text, TextEndingInsideACommandStopsAtItsZero) {
    // The text's last byte lies right before a page the process may not read.
    const long page = sysconf(_SC_PAGESIZE);
    uint8_t* block = static_cast<uint8_t*>(map_memory_32bit(uint64_t(2 * page), 0));
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(mprotect(block + page, size_t(page), PROT_NONE), 0);
    make_map(40, 12, 0, 0, 40, 12);
    for (const char* s : {"ab{INK", "ab{IN", "ab{", "ab{HJMP 01", "ab{BLOK"}) {
        const size_t n = std::strlen(s) + 1;
        char* t = reinterpret_cast<char*>(block + page - n);
        std::memcpy(t, s, n);
        TEXT_Print(map_address(), 0, 0, Game_ToGame(t));
        TEXT_GetTextWidth(Game_ToGame(t));
        TEXT_ReadCommand(Game_ToGame(t + 3), Game_ToGame(TEXT_LayoutCommands));
    }
    error_lines();
    munmap(block, size_t(2 * page));
}

TEST_F(Text, FieldWrappersAndRules) {
    make_map(100, 20, 0, 0, 100, 20);
    push(2, TEXT_NO_SHADOW, 0, TEXT_NORS);
    auto printed_at = [&](auto print) {
        clear();
        print();
        const auto px = pixels();
        for (int x = 0; x < 100; x++)
            for (int y = 0; y < 20; y++)
                if (px[size_t(y * 100 + x)]) return x;
        return -1;
    };
    // 'ab' is 9 pixels wide; 'a' has ink in its first column.
    EXPECT_EQ(printed_at([&] { TEXT_PrintRightAligned(map_address(), 10, 2, 40, text("ab")); }), 10 + 31);
    EXPECT_EQ(printed_at([&] { TEXT_PrintCentred(map_address(), 10, 2, 40, text("ab")); }), 10 + 15);
    EXPECT_EQ(printed_at([&] { TEXT_PrintCentred(map_address(), 10, 2, 5, text("ab")); }), 10);
    EXPECT_EQ(printed_at([&] { TEXT_PrintCentredInField(map_address(), 10, 2, 40, 20, text("ab")); }), 10 + 15);

    // Rules: shade 2 of the top's ink left and right on the text's middle
    // row, shade 1 of ink 0 one lower and one further right.
    clear();
    TEXT_PrintCentredWithRules(map_address(), 10, 4, 41, text("ab"));
    const auto px = pixels();
    const int m = (41 - 9) / 2;  // 16
    auto at = [&](int x, int y) { return px[size_t(y * 100 + x)]; };
    EXPECT_EQ(at(10, 8), 0xDB);
    EXPECT_EQ(at(10 + m - 2, 8), 0xDB);
    EXPECT_EQ(at(10 + m - 1, 8), 0);
    EXPECT_EQ(at(11, 9), 0xC0);
    EXPECT_EQ(at(10, 9), 0);
    EXPECT_EQ(at(10 + m + 9, 8), 0xDB);
    EXPECT_EQ(at(10 + 41 - 2, 8), 0xDB);
    EXPECT_EQ(at(10 + 41 - 1, 8), 0);
    EXPECT_EQ(at(10 + m + 10, 9), 0xC0);
    // A text wider than the field: at x, no rules.
    clear();
    TEXT_PrintCentredWithRules(map_address(), 10, 4, 6, text("ab"));
    EXPECT_EQ(pixels()[size_t(8 * 100 + 9)], 0);
    EXPECT_EQ(pixels()[size_t(9 * 100 + 17)], 0);

    // Formatted printing goes through the game's printf.
    clear();
    TEXT_PrintFormatted(map_address(), 0, 2, "%s%d", "a", 7);
    Picture want(100, 20, 0, 0, 100, 20);
    ref_print(want, 0, 0, 0, 2, "a", 2, -1, 6);
    const auto got = pixels();
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 5; x++) EXPECT_EQ(got[size_t(y * 100 + x)], want.px[size_t(y * 100 + x)]);
    EXPECT_NE(std::vector<uint8_t>(got), want.px);  // the 7 follows
    TEXT_PopStyle();
}

// A laid-out line record as the layout stores it.
struct Line {
    alignas(4) uint8_t bytes[64] = {};
    TextLineRecord* rec() { return reinterpret_cast<TextLineRecord*>(bytes); }
    uint32_t address() { return Game_ToGame(bytes); }
    Line(uint8_t alignment, const char* s, uint16_t width, uint16_t words, uint8_t spaces) {
        rec()->style = TextStyle{2, TEXT_NO_SHADOW, TEXT_NO_PAPER, Game_ToGame(&TEXT_Font0), alignment, 0};
        rec()->width = width;
        rec()->words_width = words;
        rec()->baseline = 6;
        rec()->spaces = spaces;
        rec()->length = uint8_t(std::strlen(s));
        std::memcpy(rec()->text, s, std::strlen(s) + 1);
    }
};

TEST_F(Text, JustifiedCentredAndRightLines) {
    // 3 breakable spaces, 7 extra pixels: gaps 3, 2, 2 every time.
    TEXT_CurrentPAWidth = 20;
    Line three(TEXT_JUSTIFIED, "a b c d", 0, 12, 3);
    for (int run = 0; run < 2; run++) {
        ASSERT_EQ(TEXT_PrepareJustification(three.address()), 1);
        EXPECT_EQ(JustifyGapTable[0], 3);
        EXPECT_EQ(JustifyGapTable[1], 2);
        EXPECT_EQ(JustifyGapTable[2], 2);
    }
    // 5 extra pixels over 3 gaps is below 2 each: left-aligned, and so it stays.
    TEXT_CurrentPAWidth = 18;
    make_map(60, 12, 0, 0, 60, 12);
    Line narrow(TEXT_JUSTIFIED, "a b c d", 0, 12, 3);
    EXPECT_EQ(TEXT_PrepareJustification(narrow.address()), 0);
    TEXT_PrintLine(map_address(), 0, 0, narrow.address());
    EXPECT_EQ(narrow.rec()->style.alignment, TEXT_LEFT);
    Picture left(60, 12, 0, 0, 60, 12);
    ref_print(left, 0, 0, 0, 0, "a b c d", 2, -1, 6);
    EXPECT_EQ(pixels(), left.px);

    // Justified print: each blank advances by its gap.
    clear();
    TEXT_CurrentPAWidth = 20;
    TEXT_PrintLine(map_address(), 0, 0, three.address());
    Picture just(60, 12, 0, 0, 60, 12);
    int x = 0;
    const int gaps[3] = {3, 2, 2};
    for (int i = 0; i < 4; i++) {
        ref_print(just, 0, 0, x, 0, std::string(1, char('a' + i)), 2, -1, 6);
        if (i < 3) x += 4 + 1 + gaps[i];
    }
    EXPECT_EQ(pixels(), just.px);

    // Centred: half the free width; a line wider than the area goes left.
    clear();
    TEXT_CurrentPAWidth = 30;
    Line centred(TEXT_CENTRED, "ab", 9, 9, 0);
    TEXT_PrintLine(map_address(), 0, 0, centred.address());
    Picture c(60, 12, 0, 0, 60, 12);
    ref_print(c, 0, 0, 10, 0, "ab", 2, -1, 6);
    EXPECT_EQ(pixels(), c.px);
    Line wide(TEXT_CENTRED, "ab", 40, 40, 0);
    TEXT_PrintLine(map_address(), 0, 0, wide.address());
    EXPECT_EQ(wide.rec()->style.alignment, TEXT_LEFT);

    // Right: may start left of x; alignment 4 prints nothing.
    clear();
    Line right(TEXT_RIGHT, "ab", 9, 9, 0);
    TEXT_PrintLine(map_address(), 5, 0, right.address());
    Picture r(60, 12, 0, 0, 60, 12);
    ref_print(r, 0, 0, 5 + 30 - 9, 0, "ab", 2, -1, 6);
    EXPECT_EQ(pixels(), r.px);
    clear();
    Line none(4, "ab", 9, 9, 0);
    TEXT_PrintLine(map_address(), 0, 0, none.address());
    EXPECT_EQ(pixels(), std::vector<uint8_t>(60 * 12, 0));
}

TEST_F(Text, PrintAreaStack) {
    PrintArea areas[4] = {{10, 10, 200, 50}, {20, 20, 100, 30}, {30, 30, 50, 10}, {0, 0, 10, 10}};
    EXPECT_EQ(ScreenPrintArea.x, 3);
    EXPECT_EQ(ScreenPrintArea.width, 354);
    EXPECT_EQ(ScreenPrintArea.height, 234);
    EXPECT_EQ(TEXT_CurrentPAWidth, 354);
    for (PrintArea& a : areas) TEXT_PushPA(Game_ToGame(&a));
    EXPECT_EQ(TEXT_PADepth, 3);
    EXPECT_EQ(TEXT_CurrentPAWidth, 50);
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: PA stack overflow.\n"});
    TEXT_PopPA();  // the refused push's pop
    EXPECT_EQ(TEXT_PADepth, 3);
    TEXT_PopPA();
    EXPECT_EQ(TEXT_CurrentPAWidth, 100);
    TEXT_PopPA();
    EXPECT_EQ(TEXT_CurrentPAWidth, 200);
    TEXT_PopPA();
    EXPECT_EQ(TEXT_CurrentPAWidth, 354);
    EXPECT_TRUE(error_lines().empty());
    TEXT_PopPA();
    EXPECT_EQ(TEXT_PADepth, 0);
    EXPECT_EQ(error_lines(), std::vector<std::string>{"Text functions: PA stack underflow.\n"});
}

TEST_F(Text, TextAreasOnVirtualMaps) {
    make_map(100, 60, 0, 0, 100, 60);
    uint8_t* d = Game_ToHostAs<uint8_t>(map.data);
    for (int i = 0; i < 100 * 60; i++) d[i] = uint8_t(i * 7 + 3);
    const std::vector<uint8_t> original = pixels();
    OPM view{};
    OPM_CreateVirtualOPM(map_address(), Game_ToGame(&view), 10, 5, 80, 50);
    PrintArea area{20, 15, 30, 12};  // in the root map's coordinates
    TEXT_PushPA(Game_ToGame(&area));

    // Saved, drawn over, restored: the root map is as before.
    TEXT_CreateTextArea(Game_ToGame(&view));
    const uint32_t handle = TEXT_PALevels[1].background;
    ASSERT_NE(handle, 0u);
    OPM_FillBox(map_address(), 0, 0, 100, 60, 9);
    TEXT_DrawTextArea(Game_ToGame(&view));
    const auto after = pixels();
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 100; x++) {
            const bool inside = x >= 20 && x < 50 && y >= 15 && y < 27;
            EXPECT_EQ(after[size_t(y * 100 + x)], inside ? original[size_t(y * 100 + x)] : 9) << x << "," << y;
        }
    // The block stays where its pixel map points while the area exists.
    EXPECT_EQ(claimed_handles(), 1);
    EXPECT_EQ(MEM_CheckMemory(), 1);

    // A pop releases it.
    TEXT_PopPA();
    EXPECT_EQ(TEXT_PALevels[1].background, 0u);
    EXPECT_EQ(claimed_handles(), 0);

    // With a paper: filled, nothing kept.
    push(2, 0, 0, 0, TEXT_LEFT, 0x1234);
    TEXT_PushPA(Game_ToGame(&area));
    TEXT_CreateTextArea(map_address());
    EXPECT_EQ(TEXT_PALevels[1].background, 0u);
    TEXT_DrawTextArea(map_address());
    EXPECT_EQ(pixels()[size_t(15 * 100 + 20)], 0x34);
    TEXT_PopStyle();
    // Without a paper and without a saved background: colour 255.
    TEXT_DrawTextArea(map_address());
    EXPECT_EQ(pixels()[size_t(26 * 100 + 49)], 255);
    EXPECT_EQ(pixels()[size_t(27 * 100 + 49)], 9);
    TEXT_DeleteTextArea();
    TEXT_PopPA();
    OPM_Del(Game_ToGame(&view));
    EXPECT_TRUE(error_lines().empty());
}

TEST_F(Text, MissingOrShortFontDrawsNothing) {
    make_map(40, 12, 0, 0, 40, 12);
    install_handles(0, 0);
    TEXT_Print(map_address(), 0, 0, text("abc"));
    EXPECT_EQ(pixels(), std::vector<uint8_t>(40 * 12, 0));
    // A font block holding only glyphs 1 and 2: 'c' (glyph 3) is skipped.
    const uint32_t small = handle_with(std::string(reinterpret_cast<const char*>(font_fixture::images(0).data()), 128));
    install_handles(small, small);
    TEXT_Print(map_address(), 0, 0, text("cab"));
    Picture want(40, 12, 0, 0, 40, 12);
    ref_print(want, 0, 0, 5, 0, "ab", 2, 0, 6);
    EXPECT_EQ(pixels(), want.px);
    install_handles(0, 0);
    MEM_FreeMemory(small);
    install_handles(font_handles[0], font_handles[1]);
}

TEST(TextFuzz, ShortSeededRunIsClean) {
    const std::string cmd = std::string(kx_build::test_bin_dir()) + "/prog_text_fuzz 2 777 > /dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

}  // namespace
