// Window creation and destruction with the dummy video driver (its output is
// 1024 by 768): textures and buffers per output and scaling kind, fullscreen
// placement, failures that leave no window, and the module hooks.
#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/display.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"

namespace {

// Opens and closes real SDL windows and checks the globals that the display code leaves behind.
// SetUp gives each test a fresh semaphore, an overlay buffer pair and module defaults; the test
// then sets its configuration globals and calls create(), so settings made after that call do not
// reach the window. create() turns the settings into scaler state, requests the window and takes
// back the semaphore post. TearDown closes what is left and resets the globals that the tests
// share. The last test needs no window and only feeds keys to the configuration parser.
class DisplayWindowing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError(); }
    static void TearDownTestSuite() { SDL_Quit(); }

    void SetUp() override {
        // The count starts at 0, so whatever a test reads from it later was posted by the display
        // code.
        Game_DisplaySem = SDL_CreateSemaphore(0);
        // The enhanced-3D buffers as start-up makes them.
        auto* ov = static_cast<uint8_t*>(x86_malloc(2 * DISPLAY_OVERLAY_HALF));
        // Both halves lie in one allocation: only element 0 may be freed, and element 1 is a
        // pointer into its middle. TearDown frees through the global, so a pair that a window
        // creation put in its place is the one released.
        Game_ScreenViewpartOverlay[0] = ov;
        Game_ScreenViewpartOverlay[1] = ov + DISPLAY_OVERLAY_HALF;
        Game_OverlayDraw = {-1, ov, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
        Game_OverlayDisplay = Game_OverlayDraw;
        Init_Display();
    }
    void TearDown() override {
        // The window goes first, while the semaphore and the overlay buffers still exist. Several
        // tests have already destroyed their window or never got one, so this call must also work
        // with nothing open.
        Display_DestroyWindow(0);
        x86_free(Game_ScreenViewpartOverlay[0]);
        Game_ScreenViewpartOverlay[0] = Game_ScreenViewpartOverlay[1] = nullptr;
        Game_OverlayDraw = Game_OverlayDisplay = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
        SDL_DestroySemaphore(Game_DisplaySem);
        Game_DisplaySem = nullptr;
        // These globals outlive the fixture, so a value left here would configure the next test's
        // window. The scaling quality is not among them; the test that changes it puts it back
        // itself.
        Game_AdvancedScaling = 0;
        Game_AdvancedScaler = 1;
        Game_ScaleFactor = 0;
        Display_ConfigFullscreen = 0;
    }

    // Init_Display2 and the scaling mode of start-up, then a window request.
    void create() {
        Init_Display2();
        if (Game_AdvancedScaling) {
            // A factor of 0 asks the creation to choose one. Scaler 1 scales textures on the GPU,
            // and higher numbers scale the pixel data on the CPU, so one of the two flags at most
            // is set.
            Scaler_ScaleFactor = Game_ScaleFactor;
            Scaler_ScaleTextureData = Game_AdvancedScaler > 1;
            Scaler_ScaleTexture = Game_AdvancedScaler == 1;
        } else {
            Scaler_ScaleTextureData = Scaler_ScaleTexture = 0;
            // The basic output ignores Game_ScaleFactor, even when a test has set it to 2.
            Scaler_ScaleFactor = 1;
        }
        Display_CreateWindow();
        EXPECT_EQ(SDL_SemValue(Game_DisplaySem), 1u) << "every creation posts";
        // Taking the post brings the count back to 0 for the next check. The post comes after a
        // failed creation too; without it this wait would block for good.
        SDL_SemWait(Game_DisplaySem);
    }

    static void expect_size(SDL_Texture* t, int w, int h) {
        // A fatal assertion leaves only this helper: it keeps the null texture out of
        // SDL_QueryTexture, and the calling test goes on.
        ASSERT_NE(t, nullptr);
        int tw = 0, th = 0;
        SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
        EXPECT_EQ(tw, w);
        EXPECT_EQ(th, h);
    }
};

TEST_F(DisplayWindowing, BasicOutputMakesThreeStreamingTextures) {
    create();
    ASSERT_NE(Game_Window, nullptr);
    ASSERT_NE(Game_Renderer, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(Game_Window), "SDL Velmor");
    // The basic conversion doubles the 360 by 240 page itself, so its texture is already 720 by
    // 480 and needs neither a scaled target nor an overlay layer.
    for (SDL_Texture* t : Game_Texture) expect_size(t, 720, 480);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Game_ScaledTexture[i], nullptr);
        EXPECT_EQ(Game_Texture2[i], nullptr);
    }
    EXPECT_EQ(Display_Flip_Procedure, &Display_BasicFlip);

    Display_DestroyWindow(1);
    // create() left the count at 0, so this post comes from the destruction with argument 1. With
    // argument 0 there is none, or the repeated create() calls of the filtering test would count
    // 2.
    EXPECT_EQ(SDL_SemValue(Game_DisplaySem), 1u);
    EXPECT_EQ(Game_Window, nullptr);
    EXPECT_EQ(Game_Renderer, nullptr);
    for (SDL_Texture* t : Game_Texture) EXPECT_EQ(t, nullptr);
}

TEST_F(DisplayWindowing, GpuScalingWithAConfiguredFactor) {
    Game_AdvancedScaling = 1;
    Game_ScaleFactor = 3;
    create();
    ASSERT_NE(Game_Window, nullptr);
    EXPECT_EQ(Render_Width, 360);
    EXPECT_EQ(Scaler_ScaleFactor, 3);
    for (int i = 0; i < 3; i++) {
        expect_size(Game_Texture[i], 360, 240);
        expect_size(Game_ScaledTexture[i], 1080, 720);
        expect_size(Game_Texture2[i], 1080, 720);
        SDL_BlendMode mode;
        SDL_GetTextureBlendMode(Game_Texture2[i], &mode);
        // The layer holds 0 wherever the picture should show, so it must be blended by alpha; a
        // plain copy would black out the picture beneath.
        EXPECT_EQ(mode, SDL_BLENDMODE_BLEND);
    }
    EXPECT_NE(Game_TextureData2, nullptr);
    EXPECT_EQ(Game_ScaledTextureData, nullptr);
    // Factor 3: overlay halves of 9 * 69120 bytes; both records draw into the first.
    ASSERT_NE(Game_ScreenViewpartOverlay[0], nullptr);
    // 69120 is 360 * 192, one byte for each page pixel of the overlay rows. Factor 3 multiplies
    // both directions, giving 622080 bytes per half, and the next check wants both halves valid as
    // one range.
    EXPECT_EQ(Game_ScreenViewpartOverlay[1] - Game_ScreenViewpartOverlay[0], 9 * 69120);
    EXPECT_NE(Game_ToHostChecked(Game_ToGame(Game_ScreenViewpartOverlay[0]), 2 * 9 * 69120), nullptr);
    EXPECT_EQ(Game_OverlayDraw.draw_buffer, Game_ScreenViewpartOverlay[0]);
    EXPECT_EQ(Game_OverlayDisplay.draw_buffer, Game_ScreenViewpartOverlay[0]);

    Display_DestroyWindow(0);
    EXPECT_EQ(Game_TextureData2, nullptr);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(Game_ScaledTexture[i], nullptr);
        EXPECT_EQ(Game_Texture2[i], nullptr);
    }
}

// The filtering hint is read when a texture is made: the picture stretched to
// the output takes the configured filtering; with GPU scaling that is the
// scaled target, while the picture and the overlay layer it is made from are
// scaled by whole factors and stay nearest.
TEST_F(DisplayWindowing, FilteringFollowsTheConfigurationWhereThePictureIsStretched) {
    struct Case {
        int advanced, quality;
        // The scaled column counts only for the advanced rows; the basic output has no such
        // textures, and the loop skips them.
        SDL_ScaleMode texture, scaled;
    } cases[] = {
        {0, 1, SDL_ScaleModeLinear, SDL_ScaleModeLinear},
        {0, 0, SDL_ScaleModeNearest, SDL_ScaleModeNearest},
        {1, 1, SDL_ScaleModeNearest, SDL_ScaleModeLinear},
        {1, 0, SDL_ScaleModeNearest, SDL_ScaleModeNearest},
    };
    for (const Case& c : cases) {
        Game_AdvancedScaling = c.advanced;
        Game_ScalingQuality = c.quality;
        Game_ScaleFactor = 2;
        create();
        ASSERT_NE(Game_Window, nullptr);
        SDL_ScaleMode mode;
        for (int i = 0; i < 3; i++) {
            SDL_GetTextureScaleMode(Game_Texture[i], &mode);
            EXPECT_EQ(mode, c.texture) << c.advanced << c.quality;
            if (!c.advanced) continue;
            SDL_GetTextureScaleMode(Game_ScaledTexture[i], &mode);
            EXPECT_EQ(mode, c.scaled) << c.advanced << c.quality;
            SDL_GetTextureScaleMode(Game_Texture2[i], &mode);
            EXPECT_EQ(mode, SDL_ScaleModeNearest) << c.advanced << c.quality;
        }
        Display_DestroyWindow(0);
    }
    Game_ScalingQuality = 1;
}

TEST_F(DisplayWindowing, AutomaticFactorIsKeptForLaterWindows) {
    Game_AdvancedScaling = 1;
    // Game_ScaleFactor is 0 here, so the creation picks the factor: 2 * 360 fits 720, while 3 *
    // 360 = 1080 does not.
    create();
    ASSERT_NE(Game_Window, nullptr);
    EXPECT_EQ(Scaler_ScaleFactor, 2);  // 720 by 480 picture from 360 by 240
    Display_DestroyWindow(0);
    Display_ConfigWidth = 1440;
    Display_ConfigHeight = 960;
    // create() is avoided on purpose: it would write the configured 0 back into
    // Scaler_ScaleFactor. A fresh choice for 1440 by 960 would give 4, so the 2 below shows that
    // the earlier choice was kept.
    Init_Display2();
    Display_CreateWindow();
    SDL_SemWait(Game_DisplaySem);
    EXPECT_EQ(Scaler_ScaleFactor, 2) << "a later creation starts from the chosen factor";
    Display_ConfigWidth = 720;
    Display_ConfigHeight = 480;
}

TEST_F(DisplayWindowing, CpuScalingWithoutItsPluginLeavesNoWindow) {
    Game_AdvancedScaling = 1;
    Game_AdvancedScaler = 2;
    create();
    EXPECT_EQ(Game_Window, nullptr);
    EXPECT_EQ(Game_Renderer, nullptr);
    for (SDL_Texture* t : Game_Texture) EXPECT_EQ(t, nullptr);
}

TEST_F(DisplayWindowing, FullscreenPlacesThePictureOnTheOutput) {
    Display_ConfigFullscreen = 1;
    create();
    ASSERT_NE(Game_Window, nullptr);
    EXPECT_EQ(Display_Width, 1024);
    EXPECT_EQ(Display_Height, 768);
    // The configured 720 by 480 is fitted to the width: 1024 * 480 / 720 = 682 rounded down, and
    // (768 - 682) / 2 = 43 rows stay free above.
    EXPECT_EQ(Picture_Width, 1024);
    EXPECT_EQ(Picture_Height, 682);
    EXPECT_EQ(Picture_Position_UL_X, 0);
    EXPECT_EQ(Picture_Position_UL_Y, 43);
    EXPECT_EQ(Picture_Position_BR_Y, 43 + 682 - 1);
    // Both ratios are 16.16 fixed point between last pixels, but in opposite directions. X is page
    // columns per output column, 359 / 1023, stored as 22998; YR is output rows per page row, 681
    // / 239, stored as 186736.
    EXPECT_EQ(Game_VideoAspectX, 359u * 65536u / 1023u);
    EXPECT_EQ(Game_VideoAspectYR, (682u * 65536u - 65536u) / 239u);
    SDL_Rect vp;
    SDL_RenderGetViewport(Game_Renderer, &vp);
    EXPECT_EQ(vp.y, 43);
    EXPECT_EQ(vp.h, 682);

    // The game selects its mode again (start-up's sizing does not run again):
    // the new window keeps the configured aspect, although Display_Width and
    // Display_Height now hold the output size.
    Display_DestroyWindow(0);
    Display_CreateWindow();
    SDL_SemWait(Game_DisplaySem);
    ASSERT_NE(Game_Window, nullptr);
    EXPECT_EQ(Picture_Width, 1024);
    EXPECT_EQ(Picture_Height, 682);
    EXPECT_EQ(Picture_Position_UL_Y, 43);
    SDL_RenderGetViewport(Game_Renderer, &vp);
    EXPECT_EQ(vp.h, 682);
}

TEST_F(DisplayWindowing, InitDisplay2ClearsThePalette) {
    // The entry gets a colour first so that the clearing has something to remove.
    Set_Palette_Value(5, 1, 2, 3);
    Init_Display2();
    EXPECT_EQ(Display_Palette[5], 0u);
    EXPECT_EQ(Display_OpaquePalette[5], 0xFF000000u);
}

TEST(DisplayConfig, KeysOfTheDisplayModule) {
    Init_Display();
    struct Case {
        const char* key;
        const char* value;
        // Tells whether the key belongs to this module, not whether its value was usable: "abc"
        // still counts as taken.
        int taken;
    } cases[] = {
        {"Display_ScaledWidth", "-5", 1}, {"display_scaledheight", "0x100", 1},
        {"Display_Fullscreen", "YES", 1}, {"Display_ScaledWidth", "abc", 1},
        {"Display_Scaling", "advanced", 0}, {"Audio_Channels", "mono", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Config_Display(c.key, c.value), c.taken) << c.key;
    // The width was given twice, as "-5" and then as "abc", and ends at 0. The height shows that
    // hexadecimal is read: 0x100 is 256.
    EXPECT_EQ(Display_ConfigWidth, 0);
    EXPECT_EQ(Display_ConfigHeight, 256);
    EXPECT_EQ(Display_ConfigFullscreen, 1);
    Init_Display();
    EXPECT_EQ(Display_ConfigWidth, 720);
    EXPECT_EQ(Display_ConfigFullscreen, 0);
    EXPECT_EQ(Game_UseEnhanced3DEngineNewValue, 1);
}

}  // namespace
