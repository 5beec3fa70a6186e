// Golden tests of the page conversions, the overlay composition, the overlay
// bookkeeping and the picture geometry.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/display.h"
#include "platform/display_flip.h"

namespace {

// Checks the display functions on plain memory, without opening a window. A conversion test builds
// a Scene, may draw a 3D window into it and cover part of it, runs the conversion, and then asks
// the Scene for each output pixel whether the overlay or the page belongs there. The bookkeeping
// tests instead put their own buffers into the global overlay records and follow them through
// successive display-start changes. The geometry tests are tables of inputs and expected sizes.
constexpr int PW = 360, PH = 240;

// A page, both palettes, an overlay and its copy buffer for one factor. The
// reference models below work per output pixel, not per page pixel as the
// conversions do, so a slip in the block or row arithmetic shows.
struct Scene {
    std::vector<uint8_t> page = std::vector<uint8_t>(PW * PH);
    // Page-sized so that a test can describe a window past the 192 rows a real
    // copy buffer covers.
    std::vector<uint8_t> copy = std::vector<uint8_t>(PW * PH);
    std::vector<uint8_t> overlay;
    uint32_t pal[256], opaque[256];
    // Holds raw pointers into this Scene's own vectors, so a copied Scene would still point at the
    // buffers of the first one.
    _overlay_info_ info{};
    int f;

    explicit Scene(int factor, bool basic) : f(factor) {
        // The basic overlay has a fixed pitch, wider than the 720 pixel picture, and always twice
        // the rows. The advanced one is exactly as wide as the scaled page, so its pitch changes
        // with the factor.
        const size_t pitch = basic ? DISPLAY_BASIC_OVERLAY_PITCH : size_t(PW) * f;
        const size_t rows = basic ? 2 * DISPLAY_OVERLAY_ROWS : size_t(DISPLAY_OVERLAY_ROWS) * f;
        overlay.resize(pitch * rows);
        for (int i = 0; i < 256; i++) {
            // The multiplier is odd, so no two indices share a colour and a wrong index always
            // shows. The mask matters at the top end: 255 gives 0x010100FD, which would spill into
            // the alpha byte.
            pal[i] = uint32_t(i) * 0x010203u & 0x00FFFFFFu;
            opaque[i] = pal[i] | 0xFF000000u;
        }
        // Page values stay within 40 to 239. The markers use 0x13 to 0x1A and 0x1F to 0x26, that
        // is 19 to 26 and 31 to 38, and the menus use 5 and 7, so the background can be mistaken
        // for neither.
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++) page[y * PW + x] = uint8_t(40 + (x * 7 + y * 13) % 200);
        // The pattern repeats every 251 bytes, which divides none of the pitches, so reading from
        // a neighbouring row or with the wrong pitch gives other values.
        for (size_t i = 0; i < overlay.size(); i++) overlay[i] = uint8_t(i * 31 % 251);
        info = {-1, overlay.data(), copy.data(), 0, 0, 0, 0, 0, 0, 0, 0};
    }

    // A drawn 3D window at (x, y, w, h) with both markers; the copy buffer
    // holds the page as the renderer left it.
    void draw_window(int x, int y, int w, int h) {
        info.state = 1;
        info.x = x;
        info.y = y;
        info.width = w;
        info.height = h;
        // Both markers sit in the window's second row from the bottom. For a window at (20, 10) of
        // 120 by 60 that is row 68, with the left marker in columns 21 to 28 and the right one in
        // 130 to 137. A width below 19 would make them overlap.
        uint8_t* mrow = &page[(y + h - 2) * PW];
        for (int i = 0; i < 8; i++) {
            mrow[x + 1 + i] = uint8_t(0x13 + i);
            mrow[x + w - 10 + i] = uint8_t(0x1F + i);
        }
        // Copied after the markers are written, so the whole window matches at first. A test
        // covers part of the view by changing the page afterwards.
        for (int r = y; r < y + h; r++) std::memcpy(&copy[r * PW + x], &page[r * PW + x], w);
    }

    bool in_window(int x, int y) const {
        return x >= info.x && x < info.x + info.width && y >= info.y && y < info.y + info.height;
    }
    bool is_marker(int x, int y, int flags) const {
        // Markers are recognised by position alone, each only when its flag bit is set: 1 for the
        // left, 2 for the right.
        if (y != info.y + info.height - 2) return false;
        if ((flags & 1) && x >= info.x + 1 && x < info.x + 9) return true;
        return (flags & 2) && x >= info.x + info.width - 10 && x < info.x + info.width - 2;
    }
    bool shows_overlay(int x, int y, int flags) const {
        if (flags == 0) return false;
        // Must come before the comparison: a marker pixel shows the overlay even when the copy
        // buffer holds something else there.
        if (is_marker(x, y, flags)) return true;
        // Equal bytes mean that nothing was drawn over the view since the copy was made; a menu
        // pixel differs and keeps the page colour.
        return in_window(x, y) && page[y * PW + x] == copy[y * PW + x];
    }
};

TEST(DisplayFlip, BasicPlainMatchesGoldenPixels) {
    Scene s(1, true);
    // The fill has a nonzero top byte, which no palette colour here has, so a pixel the conversion
    // skips cannot pass.
    std::vector<uint32_t> out(720 * 480, 0xDEADBEEF);
    Display_ConvertBasic(s.page.data(), out.data(), s.pal, s.info);
    for (int Y = 0; Y < 480; Y++)
        for (int X = 0; X < 720; X++)
            ASSERT_EQ(out[Y * 720 + X], s.pal[s.page[(Y / 2) * PW + X / 2]]) << X << "," << Y;
    // Game pixel (1, 0) is index 47, game pixel (359, 239) index 40 + (2513 + 3107) % 200 = 60.
    EXPECT_EQ(out[2], 47u * 0x010203u);
    // Index 723 is column 3 of row 1, the corner of the same 2 by 2 block diagonally opposite to
    // index 2, so both doublings are covered.
    EXPECT_EQ(out[721 * 1 + 2], 47u * 0x010203u);
    EXPECT_EQ(out[479 * 720 + 719], 60u * 0x010203u);
}

TEST(DisplayFlip, BasicComposesOverlayWhereTheViewIsUncovered) {
    Scene s(1, true);
    s.draw_window(20, 10, 120, 60);
    // A menu drawn over part of the 3D view, and one marker pixel the copy
    // buffer does not hold (the marker still shows the overlay).
    for (int x = 50; x < 70; x++) s.page[30 * PW + x] = 5;
    s.copy[(10 + 60 - 2) * PW + 22] = 0;
    const int flags = Display_OverlayFlags(s.page.data(), s.info);
    // 7 is 4 for a drawn view plus 1 and 2 for the markers. The model below depends on the flags,
    // so a wrong value ends the test here.
    ASSERT_EQ(flags, 7);
    std::vector<uint32_t> out(720 * 480);
    Display_ConvertBasic(s.page.data(), out.data(), s.pal, s.info);
    for (int Y = 0; Y < 480; Y++)
        for (int X = 0; X < 720; X++) {
            const int x = X / 2, y = Y / 2;
            // The overlay is read at output resolution with its own pitch of 800, so the four
            // output pixels of one page pixel can differ, while the page gives all four the same
            // colour.
            const uint32_t want = s.shows_overlay(x, y, flags) ? s.pal[s.overlay[Y * 800 + X]]
                                                               : s.pal[s.page[y * PW + x]];
            ASSERT_EQ(out[Y * 720 + X], want) << X << "," << Y;
        }
    // Covered by the menu: the page colour; uncovered: the overlay's own pixels.
    EXPECT_EQ(out[60 * 720 + 120], s.pal[5]);
    // Output (60, 40) is page pixel (30, 20), inside the window but left of the menu, which starts
    // at column 50.
    EXPECT_EQ(out[40 * 720 + 60], s.pal[s.overlay[40 * 800 + 60]]);
}

TEST(DisplayFlip, OverlayFlagsCases) {
    struct Case {
        const char* what;
        int state;
        bool left, right;
        int y, h;
        // The sum of 1 for the left marker, 2 for the right one and 4 for state 1. State -1 or a
        // window that does not fit gives 0 whatever the markers say; the last case ends at row 150
        // + 60 = 210, past the 192 rows.
        int want;
    };
    const Case cases[] = {
        {"drawn with both markers", 1, true, true, 10, 60, 7},
        {"drawn, left marker only", 1, true, false, 10, 60, 5},
        {"drawn, no markers", 1, false, false, 10, 60, 4},
        {"state 0 without markers converts plainly", 0, false, false, 10, 60, 0},
        {"state 0 with a right marker", 0, false, true, 10, 60, 2},
        {"enhanced view off", -1, true, true, 10, 60, 0},
        {"window past the copy buffer", 1, true, true, 150, 60, 0},
    };
    for (const Case& c : cases) {
        Scene s(1, true);
        s.draw_window(20, c.y, 100, c.h);
        // Set after draw_window, which always puts the state to 1.
        s.info.state = c.state;
        uint8_t* mrow = &s.page[(c.y + c.h - 2) * PW];
        // One changed byte is enough to lose a marker. Here it is the first of the left marker,
        // and below it is the last of the right one, column 117.
        if (!c.left) mrow[21] = 0;
        if (!c.right) mrow[20 + 100 - 3] = 0;
        EXPECT_EQ(Display_OverlayFlags(s.page.data(), s.info), c.want) << c.what;
    }
    Scene s(1, true);
    s.draw_window(20, 10, 100, 60);
    s.info.width = 0;
    EXPECT_EQ(Display_OverlayFlags(s.page.data(), s.info), 0);
    // Each field is repaired before the next one is damaged, so every refusal has a single cause.
    s.info.width = 100;
    s.info.draw_buffer = nullptr;
    EXPECT_EQ(Display_OverlayFlags(s.page.data(), s.info), 0);
    // A damaged rectangle whose end does not fit an int is refused too.
    s.info.draw_buffer = s.overlay.data();
    s.info.x = INT32_MAX - 10;
    EXPECT_EQ(Display_OverlayFlags(s.page.data(), s.info), 0);
    s.info.x = 20;
    s.info.y = INT32_MAX - 10;
    EXPECT_EQ(Display_OverlayFlags(s.page.data(), s.info), 0);
}

TEST(DisplayFlip, AdvancedPlainLeavesTheLayerAlone) {
    Scene s(2, false);
    s.info.state = 0;  // no markers on the page: plain even with the view on
    s.info.width = 100;
    s.info.height = 50;
    // The layer starts with a recognisable value because the plain path must not write to it at
    // all, not even to clear it. With a result of 0 its contents are therefore left over and not
    // part of the picture.
    std::vector<uint32_t> out(PW * PH), layer(PW * PH * 4, 0x12345678u);
    EXPECT_EQ(Display_ConvertAdvanced(s.page.data(), out.data(), layer.data(), s.pal, s.opaque,
                                      s.info, 2),
              0);
    // The plain path uses the palette without alpha; only the composed path below needs the opaque
    // one.
    for (int i = 0; i < PW * PH; i++) ASSERT_EQ(out[i], s.pal[s.page[i]]);
    for (uint32_t v : layer) ASSERT_EQ(v, 0x12345678u);
}

TEST(DisplayFlip, AdvancedComposesPictureAndLayer) {
    // Factor 1 is the edge case where the layer has the same size as the page.
    for (int f : {1, 2, 3}) {
        Scene s(f, false);
        s.draw_window(30, 20, 150, 100);
        for (int y = 40; y < 45; y++)
            for (int x = 60; x < 90; x++) s.page[y * PW + x] = 7;  // a menu over the view
        std::vector<uint32_t> out(PW * PH), layer(size_t(PW * PH) * f * f, 0x12345678u);
        const int flags = Display_ConvertAdvanced(s.page.data(), out.data(), layer.data(), s.pal,
                                                  s.opaque, s.info, f);
        ASSERT_EQ(flags, 7);
        for (int y = 0; y < PH; y++)
            for (int x = 0; x < PW; x++) {
                const bool ov = s.shows_overlay(x, y, flags);
                // Picture and layer complement each other: where the overlay shows, the picture is
                // 0 and the layer opaque, and elsewhere it is the other way round.
                ASSERT_EQ(out[y * PW + x], ov ? 0u : s.opaque[s.page[y * PW + x]]) << f;
            }
        const int lw = PW * f;
        for (int Y = 0; Y < PH * f; Y++)
            for (int X = 0; X < lw; X++) {
                // The choice is made per page pixel and holds for its whole block. With factor 3,
                // layer pixel (181, 125) belongs to page pixel (60, 41), which lies under the
                // menu, so the layer is 0 there.
                const bool ov = s.shows_overlay(X / f, Y / f, flags);
                // Unlike in the basic output, the overlay has the same pitch as the layer, so one
                // index serves both.
                ASSERT_EQ(layer[size_t(Y) * lw + X], ov ? s.opaque[s.overlay[size_t(Y) * lw + X]] : 0u)
                    << "factor " << f << " at " << X << "," << Y;
            }
    }
}

TEST(DisplayFlip, PaletteEntryBlack) {
    Set_Palette_Value(0, 0, 0, 0);
    Set_Palette_Value(10, 0xFF, 0x00, 0x82);
    EXPECT_EQ(Display_Palette[0], 0x00000000u);
    // Opaque black has to differ from 0, because 0 marks a see-through place in the layer; without
    // the alpha byte, black pixels of the overlay would vanish.
    EXPECT_EQ(Display_OpaquePalette[0], 0xFF000000u);
    EXPECT_EQ(Display_Palette[10], 0x00FF0082u);
    EXPECT_EQ(Display_OpaquePalette[10], 0xFFFF0082u);
}

// The bookkeeping works on the live records; this fixture saves and restores them.
class DisplayStartBookkeeping : public ::testing::Test {
protected:
    // The tests compare only the addresses of these buffers, so a few bytes are enough.
    uint8_t ov[2][16]{}, orig[2][16]{};
    _overlay_info_ saved_draw{}, saved_display{};
    uint8_t* saved_ov[2]{};
    uint8_t* saved_orig[2]{};
    int saved_use = 0, saved_new = 0;

    void SetUp() override {
        saved_draw = Game_OverlayDraw;
        saved_display = Game_OverlayDisplay;
        std::memcpy(saved_ov, Game_ScreenViewpartOverlay, sizeof saved_ov);
        std::memcpy(saved_orig, Game_ScreenViewpartOriginal, sizeof saved_orig);
        saved_use = Game_UseEnhanced3DEngine;
        saved_new = Game_UseEnhanced3DEngineNewValue;
        Game_ScreenViewpartOverlay[0] = ov[0];
        Game_ScreenViewpartOverlay[1] = ov[1];
        Game_ScreenViewpartOriginal[0] = orig[0];
        Game_ScreenViewpartOriginal[1] = orig[1];
        Game_OverlayDraw = {-1, ov[0], orig[0], 0, 0, 0, 0, 0, 0, 0, 0};
        Game_OverlayDisplay = Game_OverlayDraw;
    }
    void TearDown() override {
        // The records point into this fixture's arrays, which end with the test, so they must be
        // put back before anything else uses them.
        Game_OverlayDraw = saved_draw;
        Game_OverlayDisplay = saved_display;
        std::memcpy(Game_ScreenViewpartOverlay, saved_ov, sizeof saved_ov);
        std::memcpy(Game_ScreenViewpartOriginal, saved_orig, sizeof saved_orig);
        Game_UseEnhanced3DEngine = saved_use;
        Game_UseEnhanced3DEngineNewValue = saved_new;
    }
};

TEST_F(DisplayStartBookkeeping, DrawnOverlayMovesToTheDisplayAndTheDrawSideAlternates) {
    Game_UseEnhanced3DEngine = 1;
    Game_UseEnhanced3DEngineNewValue = 1;
    // The fields hold mostly different numbers so that a mixed-up copy shows. State 1 marks an
    // overlay that is ready to be handed over.
    Game_OverlayDraw = {1, ov[0], orig[0], 10, 20, 30, 40, 20, 40, 60, 80};
    Display_DisplayStartChanged();
    EXPECT_EQ(Game_OverlayDisplay.state, 1);
    EXPECT_EQ(Game_OverlayDisplay.draw_buffer, ov[0]);
    EXPECT_EQ(Game_OverlayDisplay.copy_buffer, orig[0]);
    EXPECT_EQ(Game_OverlayDisplay.width, 30);
    EXPECT_EQ(Game_OverlayDisplay.out_height, 80);
    EXPECT_EQ(Game_OverlayDraw.state, 0);
    // The handed-over pair 0 now belongs to the display, so drawing moves to pair 1 and cannot
    // disturb the shown page.
    EXPECT_EQ(Game_OverlayDraw.draw_buffer, ov[1]);
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, orig[1]);

    // Nothing drawn for the next page: the display keeps its buffers, takes state 0.
    Display_DisplayStartChanged();
    EXPECT_EQ(Game_OverlayDisplay.state, 0);
    EXPECT_EQ(Game_OverlayDisplay.draw_buffer, ov[0]);
    // The draw side alternates only after a handover. With nothing drawn it stays on pair 1, since
    // pair 0 is still held by the display.
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, orig[1]);

    // The second handover gives pair 1 to the display and brings drawing back to pair 0.
    Game_OverlayDraw.state = 1;
    Display_DisplayStartChanged();
    EXPECT_EQ(Game_OverlayDisplay.copy_buffer, orig[1]);
    EXPECT_EQ(Game_OverlayDraw.draw_buffer, ov[0]);
    EXPECT_EQ(Game_OverlayDraw.copy_buffer, orig[0]);
}

TEST_F(DisplayStartBookkeeping, ViewOffMarksTheDisplayAndTakesTheRequestedValue) {
    Game_UseEnhanced3DEngine = 0;
    Game_UseEnhanced3DEngineNewValue = 1;
    Game_OverlayDisplay.state = 1;
    Display_DisplayStartChanged();
    // The display is marked by the engine value the call found, 0; the requested 1 is taken in the
    // same call but counts for the display only from the next one.
    EXPECT_EQ(Game_OverlayDisplay.state, -1);
    EXPECT_EQ(Game_UseEnhanced3DEngine, 1);
    // Now the view is on but the draw record still says off. The display stays at -1, the draw
    // record is raised to 0, ready for drawing, and the request to switch off is taken.
    Game_OverlayDraw.state = -1;
    Game_UseEnhanced3DEngineNewValue = 0;
    Display_DisplayStartChanged();
    EXPECT_EQ(Game_OverlayDisplay.state, -1);
    EXPECT_EQ(Game_OverlayDraw.state, 0);
    EXPECT_EQ(Game_UseEnhanced3DEngine, 0);
}

TEST(DisplayGeometry, WindowSizeFromTheConfiguration) {
    struct Case {
        int cw, ch, fullscreen, fstype;
        // The stretch type is an input as well as a result: it changes to 2 only in fullscreen
        // when a configured side is 0. In a window a 0 is simply raised to the minimum, each side
        // on its own.
        int want_w, want_h, want_fstype;
    };
    const Case cases[] = {
        {320, 200, 0, 1, 640, 480, 1},    // windowed is at least 640 by 480
        {720, 480, 0, 1, 720, 480, 1},
        {0, 480, 0, 1, 640, 480, 1},
        {1024, 300, 0, 1, 1024, 480, 1},
        {720, 480, 1, 1, 720, 480, 1},    // fullscreen takes the size as it is
        {320, 200, 1, 1, 320, 200, 1},
        {0, 480, 1, 1, 640, 480, 2},      // a size 0 stretches to the whole output
        {720, 0, 1, 1, 640, 480, 2},
    };
    for (const Case& c : cases) {
        // The function writes through these pointers, so each case starts from its own copy, and
        // sizes starting at 0 reveal a result that was never written.
        int fstype = c.fstype, w = 0, h = 0;
        Display_ChooseSize(c.cw, c.ch, c.fullscreen, &fstype, &w, &h);
        EXPECT_EQ(w, c.want_w) << c.cw << "x" << c.ch << " fs " << c.fullscreen;
        EXPECT_EQ(h, c.want_h) << c.cw << "x" << c.ch << " fs " << c.fullscreen;
        EXPECT_EQ(fstype, c.want_fstype);
    }
}

TEST(DisplayGeometry, FullscreenPicturePlacement) {
    struct Case {
        int ow, oh, dw, dh, fstype;
        DisplayRect want;
    };
    // Type 1 keeps the configured shape and centres it, rounding down: on 1280 by 1024 the height
    // is 1280 * 480 / 720 = 853 and the top (1024 - 853) / 2 = 85. Type 2 fills the output and
    // ignores the shape.
    const Case cases[] = {
        {1920, 1080, 720, 480, 1, {150, 0, 1620, 1080}},
        {1280, 1024, 720, 480, 1, {0, 85, 1280, 853}},
        {720, 480, 720, 480, 1, {0, 0, 720, 480}},
        {1920, 1080, 640, 480, 2, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        const DisplayRect r = Display_FullscreenPicture(c.ow, c.oh, c.dw, c.dh, c.fstype);
        EXPECT_EQ(r.x, c.want.x) << c.ow << "x" << c.oh;
        EXPECT_EQ(r.y, c.want.y) << c.ow << "x" << c.oh;
        EXPECT_EQ(r.w, c.want.w) << c.ow << "x" << c.oh;
        EXPECT_EQ(r.h, c.want.h) << c.ow << "x" << c.oh;
    }
}

TEST(DisplayGeometry, AutomaticFactor) {
    struct Case {
        // A 0 for the plug-in maximum or for a texture side means that there is no such limit.
        int pw, ph, plugin_max, tex_w, tex_h, want;
    };
    // The factor is the largest whole one at which the scaled page fits the picture in both
    // directions: 1620 / 360 and 1080 / 240 are both 4.5, giving 4. In the 1439 row that limit
    // would allow only 3, as 4 * 360 = 1440, but it is narrower than the 1620 picture and so is
    // ignored.
    const Case cases[] = {
        {1620, 1080, 0, 0, 0, 4},        // 5 * 360 exceeds 1620, 4 * 360 does not
        {720, 480, 0, 0, 0, 2},
        {1080, 720, 0, 0, 0, 3},
        {3840, 2160, 0, 0, 0, 6},        // at most 6
        {1620, 1080, 3, 0, 0, 3},        // the plug-in's maximum
        {1620, 1080, 0, 2048, 2048, 4},  // fits the largest texture
        {1620, 1080, 0, 1800, 8192, 4},
        {500, 400, 0, 600, 8192, 1},     // 2 * 360 = 720 is too wide for 600
        {1620, 1080, 0, 1439, 8192, 4},  // a texture narrower than the picture is not applied
        {3840, 2160, 0, 4096, 4096, 6},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Display_AutomaticFactor(360, 240, c.pw, c.ph, c.plugin_max, c.tex_w, c.tex_h),
                  c.want)
            << c.pw << "x" << c.ph << " max " << c.plugin_max << " tex " << c.tex_w;
}

}  // namespace
