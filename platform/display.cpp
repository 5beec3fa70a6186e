// Display and presentation: the settings, the window with its renderer,
// textures and cursors (main thread only), and the module hooks. The page
// conversions and the overlay bookkeeping live in display_flip.cpp.
#include "platform/display.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/config.h"
#include "platform/display_flip.h"
#include "platform/gamemem.h"
#include "platform/input.h"
#include "platform/main.h"
#include "platform/scaler_host.h"
#include "platform/vkeyboard.h"

int Display_ConfigWidth = 720, Display_ConfigHeight = 480;
int Display_ConfigFullscreen = 0;
int Display_Width = 720, Display_Height = 480;
int Display_Bitsperpixel = 32;
int Display_Fullscreen = 0;
int Display_FSType = 1;
int Render_Width = 720, Render_Height = 480;
int Picture_Width = 720, Picture_Height = 480;
int Picture_Position_UL_X = 0, Picture_Position_UL_Y = 0;
// The lower-right corner is inclusive, so it is the origin plus the size minus one: a 720-wide
// picture at 0 ends at 719.
int Picture_Position_BR_X = 719, Picture_Position_BR_Y = 479;
int Game_AdvancedScaling = 0;
int Game_ScalingQuality = 1;
int Game_AdvancedScaler = 1;
int Game_ScaleFactor = 0;
int Game_ExtraScalerThreads = -1;
int Game_MouseCursor = 0;
int Scaler_ScaleFactor = 1;
int Scaler_ScaleTexture = 0, Scaler_ScaleTextureData = 0;

SDL_Window* Game_Window = nullptr;
SDL_Renderer* Game_Renderer = nullptr;
SDL_Texture* Game_Texture[3] = {};
SDL_Texture* Game_ScaledTexture[3] = {};
SDL_Texture* Game_Texture2[3] = {};
int Game_CurrentTexture = 0;

void* Game_TextureData = nullptr;
void* Game_TextureData2 = nullptr;
void* Game_ScaledTextureData = nullptr;
int Game_UseTextureData2 = 0;
int Display_RepaintNeeded = 0;

void (*Display_Flip_Procedure)(const uint8_t*, void*) = Display_BasicFlip;
void (*Display_Advanced_Flip_Procedure)(const uint8_t*, void*, void*, int*) = Display_AdvancedFlip;

namespace {

// The size Init_Display2 chose. In fullscreen Display_Width and Display_Height
// become the output size at window creation; every later creation still
// keeps the aspect of the chosen size.
int chosen_width = 720, chosen_height = 480;

// The 16 or 32 tested here is also the pixel size create_window uses for its host buffers, so
// format and buffer size have to change together.
uint32_t texture_format() {
    return Display_Bitsperpixel == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_ARGB8888;
}

// Null entries are skipped and each slot is cleared, so this works on a half-filled array and can
// run twice.
void destroy_textures(SDL_Texture** t) {
    for (int i = 0; i < 3; i++) {
        if (t[i]) SDL_DestroyTexture(t[i]);
        t[i] = nullptr;
    }
}

// Stops at the first texture that fails and leaves the earlier ones in the array; the caller
// releases them through release_made.
bool make_textures(SDL_Texture** t, int access, int w, int h, bool blend) {
    for (int i = 0; i < 3; i++) {
        t[i] = SDL_CreateTexture(Game_Renderer, texture_format(), access, w, h);
        if (!t[i]) return false;
        if (blend) SDL_SetTextureBlendMode(t[i], SDL_BLENDMODE_BLEND);
    }
    return true;
}

// What a window creation made beyond the renderer, released on a failure.
void release_made() {
    // Has to run before the renderer is destroyed: SDL frees a renderer's textures with it, and
    // these pointers would then dangle.
    destroy_textures(Game_Texture);
    destroy_textures(Game_Texture2);
    destroy_textures(Game_ScaledTexture);
    std::free(Game_TextureData2);
    Game_TextureData2 = nullptr;
    std::free(Game_ScaledTextureData);
    Game_ScaledTextureData = nullptr;
}

// The renderer goes before the window it draws to. Clearing Game_Window also matters to
// Display_CreateWindow, which makes a window only while that pointer is null.
void destroy_renderer_and_window() {
    if (Game_Renderer) SDL_DestroyRenderer(Game_Renderer);
    Game_Renderer = nullptr;
    if (Game_Window) SDL_DestroyWindow(Game_Window);
    Game_Window = nullptr;
}

void set_picture(int x, int y, int w, int h) {
    Picture_Width = w;
    Picture_Height = h;
    Picture_Position_UL_X = x;
    Picture_Position_UL_Y = y;
    Picture_Position_BR_X = x + w - 1;
    Picture_Position_BR_Y = y + h - 1;
}

// Ratios in 16.16 fixed point between the 360 by 240 game units and picture pixels, taken from
// last index to last index. For a picture 720 wide, Game_VideoAspectX is 359 * 65536 / 719 = 32722
// (about 0.499) and Game_VideoAspectXR is 719 * 65536 / 359 = 131254 (about 2.003). Both divisions
// round down.
void set_mouse_scale() {
    // A picture one pixel wide or high would divide by zero here, so its ratio is 0.
    Game_VideoAspectX = Picture_Width > 1 ? uint32_t(359u * 65536u) / uint32_t(Picture_Width - 1) : 0;
    Game_VideoAspectY = Picture_Height > 1 ? uint32_t(239u * 65536u) / uint32_t(Picture_Height - 1) : 0;
    Game_VideoAspectXR = (uint32_t(Picture_Width) * 65536u - 65536u) / 359u;
    Game_VideoAspectYR = (uint32_t(Picture_Height) * 65536u - 65536u) / 239u;
}

// Accelerated with vertical sync where there is such a renderer; the software
// renderer otherwise (headless there is no accelerated one).
SDL_Renderer* create_renderer(SDL_Window* w) {
    // Game_ScaledTexture is created with target access, so GPU scaling asks for a renderer that
    // supports render targets, in the software fallback too.
    const Uint32 target = Scaler_ScaleTexture ? SDL_RENDERER_TARGETTEXTURE : 0;
    SDL_Renderer* r =
        SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC | target);
    if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE | target);
    return r;
}

// The overlay buffers for a factor of 3 or more: factor^2 * 69120 bytes a half.
bool remake_overlay_buffers(int f) {
    // Both halves lie in one block, so only the first pointer is ever freed.
    if (Game_ScreenViewpartOverlay[0]) x86_free(Game_ScreenViewpartOverlay[0]);
    Game_ScreenViewpartOverlay[0] = Game_ScreenViewpartOverlay[1] = nullptr;
    const size_t half = size_t(f) * f * DISPLAY_ORIGINAL_HALF;
    auto* p = static_cast<uint8_t*>(x86_malloc(2 * half));
    // Both overlay records are redirected before the null test, so that neither keeps the address
    // of the freed block, even when the allocation fails.
    Game_OverlayDraw.draw_buffer = Game_OverlayDisplay.draw_buffer = p;
    if (!p) return false;
    Game_ScreenViewpartOverlay[0] = p;
    Game_ScreenViewpartOverlay[1] = p + half;
    return true;
}

// How a window creation ended. A scaler plug-in that does not start has
// reported itself; the other failures are SDL's (SDL_GetError) or memory.
enum class Creation { made, failed, no_scaler };

// Makes the window, renderer, textures and buffers in the order they depend on each other. Every
// result other than made has destroyed the window and renderer again, which lets
// Display_CreateWindow simply call it a second time.
Creation create_window() {
    const bool cpu = Scaler_ScaleTextureData != 0, gpu = Scaler_ScaleTexture != 0;
    if (Game_StartupFault && Game_StartupFault("window")) {
        // Display_CreateWindow prints SDL_GetError after a failure, so a refused start-up leaves
        // its reason there.
        SDL_SetError("the test refused the window");
        return Creation::failed;
    }
    // The window starts hidden and is shown only once it has a renderer. The zero size is not used
    // for a desktop fullscreen window, which takes the size of the desktop.
    if (Display_Fullscreen)
        Game_Window = SDL_CreateWindow("SDL Velmor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 0, 0,
                                       SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_HIDDEN);
    else
        Game_Window = SDL_CreateWindow("SDL Velmor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       Display_Width, Display_Height, SDL_WINDOW_HIDDEN);
    if (!Game_Window) return Creation::failed;
    Game_Renderer = create_renderer(Game_Window);
    if (!Game_Renderer) {
        destroy_renderer_and_window();
        return Creation::failed;
    }
    SDL_ShowWindow(Game_Window);

    // The real output size is known only now. Display_Width and Display_Height take it over, while
    // the picture is fitted from chosen_width and chosen_height.
    if (Display_Fullscreen) {
        int ow = 0, oh = 0;
        if (SDL_GetRendererOutputSize(Game_Renderer, &ow, &oh) != 0) SDL_GetWindowSize(Game_Window, &ow, &oh);
        const DisplayRect pic = Display_FullscreenPicture(ow, oh, chosen_width, chosen_height, Display_FSType);
        Display_Width = ow;
        Display_Height = oh;
        set_picture(pic.x, pic.y, pic.w, pic.h);
        set_mouse_scale();
        const SDL_Rect viewport{pic.x, pic.y, pic.w, pic.h};
        // From here on drawing coordinates count from the picture's upper-left corner and are
        // clipped to the picture.
        SDL_RenderSetViewport(Game_Renderer, &viewport);
    }

    // The plug-in has to run before the automatic factor below asks it for its maximum. No texture
    // exists yet, so the window and renderer are all there is to undo.
    if (cpu && ScalerPlugin_Startup() != 0) {
        destroy_renderer_and_window();
        return Creation::no_scaler;
    }
    // SDL reads this hint when a texture is created, so it governs the textures made after it, up
    // to the next change of the hint.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, Game_ScalingQuality == 1 ? "linear" : "nearest");

    // A factor of 0 means automatic. The result is stored in Scaler_ScaleFactor, so a later
    // creation reuses it unless the 0 is put back first. If the renderer gives no information, the
    // texture limits are passed as 0.
    if ((gpu || cpu) && Scaler_ScaleFactor == 0) {
        SDL_RendererInfo info;
        int tex_w = 0, tex_h = 0;
        if (SDL_GetRendererInfo(Game_Renderer, &info) == 0) {
            tex_w = info.max_texture_width;
            tex_h = info.max_texture_height;
        }
        Scaler_ScaleFactor = Display_AutomaticFactor(Render_Width, Render_Height, Picture_Width, Picture_Height,
                                                     cpu ? ScalerPlugin_get_maximum_scale_factor() : 0,
                                                     tex_w, tex_h);
    }
    const int f = Scaler_ScaleFactor < 1 ? 1 : Scaler_ScaleFactor;
    // Starting with size_t keeps the whole product in that type. Factor 2 on 360 by 240 at 32 bits
    // gives 4 * 86400 * 4 = 1382400 bytes.
    const size_t layer_bytes = size_t(f) * f * Render_Width * Render_Height * (Display_Bitsperpixel / 8);

    if (gpu) {
        bool ok = make_textures(Game_ScaledTexture, SDL_TEXTUREACCESS_TARGET, f * Render_Width,
                                f * Render_Height, false);
        // The render targets above keep the configured filter. The overlay layer, and with GPU
        // scaling also Game_Texture below, are created with nearest filtering, so enlarging them
        // does not blur their pixels.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        ok = ok && make_textures(Game_Texture2, SDL_TEXTUREACCESS_STREAMING, f * Render_Width,
                                 f * Render_Height, true);
        if (ok) ok = (Game_TextureData2 = std::calloc(1, layer_bytes)) != nullptr;
        if (!ok) {
            release_made();
            destroy_renderer_and_window();
            return Creation::failed;
        }
    }

    // With CPU scaling the picture is already enlarged when it is uploaded, so the textures take
    // the scaled size; otherwise they hold the unscaled render size.
    const int tf = cpu ? f : 1;
    bool ok = make_textures(Game_Texture, SDL_TEXTUREACCESS_STREAMING, tf * Render_Width, tf * Render_Height,
                            false);
    if (cpu) {
        // Zeroed memory means alpha 0 in ARGB8888, so the layer starts out fully transparent.
        Game_TextureData2 = std::calloc(1, layer_bytes);
        Game_ScaledTextureData = std::calloc(1, layer_bytes);
        ok = ok && Game_ScaledTextureData;
    }
    if (Game_AdvancedScaling) {
        // The layer buffer comes only from the GPU or CPU branch above, so advanced output needs
        // one of the two switched on.
        ok = ok && Game_TextureData2;
        // Factor 2 needs 4 * 69120 = 276480 bytes a half, which fits the usual 307200; factor 3
        // needs 622080 and so a new block. release_made does not free that block; the next call of
        // remake_overlay_buffers does.
        if (f >= 3) ok = remake_overlay_buffers(f) && ok;
        ok = ok && Game_ScreenViewpartOverlay[0];
    }
    if (!ok) {
        release_made();
        destroy_renderer_and_window();
        return Creation::failed;
    }

    // The cursor stays hidden while its shape and position change and is shown again at the end.
    SDL_ShowCursor(SDL_DISABLE);
    if (Display_Fullscreen) {
        // Display_DestroyWindow puts this cursor back; with the normal cursor in a window nothing
        // is saved and nothing needs restoring.
        Game_OldCursor = SDL_GetCursor();
        SDL_SetCursor(Game_NoCursor);
        Game_RepositionMouse();
    } else {
        if (Game_MouseCursor == 2 || Game_MouseCursor == 1) {
            Game_OldCursor = SDL_GetCursor();
            SDL_SetCursor(Game_MouseCursor == 2 ? Game_NoCursor : Game_MinCursor);
        }
        // The position SDL reports is relative to the window that has the
        // mouse; only over this window is "where it already is" a place in it.
        int x = 0, y = 0;
        SDL_GetMouseState(&x, &y);
        if (SDL_GetMouseFocus() == Game_Window) SDL_WarpMouseInWindow(Game_Window, x, y);
    }
    SDL_ShowCursor(SDL_ENABLE);
    return Creation::made;
}

// The windowed size the game's window takes, with the picture over all of it.
void use_window_size(int w, int h) {
    // The chosen size changes along with the window size, so later creations and size_keys work
    // with the size in use.
    Display_Width = chosen_width = w;
    Display_Height = chosen_height = h;
    set_picture(0, 0, w, h);
    set_mouse_scale();
}

// The keys whose configured size the window did not take.
std::string size_keys() {
    // Compares the chosen size with the defaults, so it must be called before use_window_size
    // overwrites it. For 5000 x 480 it names only Display_ScaledWidth; when both differ, the names
    // are joined with a comma.
    std::string keys;
    if (chosen_width != DISPLAY_DEFAULT_WIDTH) keys = "Display_ScaledWidth";
    if (chosen_height != DISPLAY_DEFAULT_HEIGHT) keys += keys.empty() ? "Display_ScaledHeight" : ", Display_ScaledHeight";
    return keys;
}

}  // namespace

void Init_Display() {
    // Only settings are reset here; the window, render and picture sizes derived from them are set
    // in Init_Display2.
    Display_ConfigWidth = 720;
    Display_ConfigHeight = 480;
    Display_ConfigFullscreen = 0;
    Display_FSType = 1;
    Display_Bitsperpixel = 32;
    Game_UseEnhanced3DEngineNewValue = 1;
    Game_MouseCursor = 0;
    Game_AdvancedScaling = 0;
    Game_ScalingQuality = 1;
    Game_AdvancedScaler = 1;
    Game_ScaleFactor = 0;
    Game_ExtraScalerThreads = -1;
}

void Init_Display2() {
    std::memset(Display_Palette, 0, sizeof Display_Palette);
    // Opaque black, so that a colour the game never set is not taken for a
    // transparent pixel of the overlay composition.
    for (uint32_t& c : Display_OpaquePalette) c = 0xFF000000u;
    int w = 0, h = 0;
    // The scaling type is passed by address, so the choice of size can change it as well.
    Display_ChooseSize(Display_ConfigWidth, Display_ConfigHeight, Display_ConfigFullscreen, &Display_FSType, &w,
                       &h);
    Display_Width = chosen_width = w;
    Display_Height = chosen_height = h;
    Display_Bitsperpixel = 32;
    Display_Fullscreen = Display_ConfigFullscreen;
    Render_Width = 720;
    Render_Height = 480;
    set_picture(0, 0, w, h);
    // Advanced output renders at the game's own 360 by 240 and leaves enlarging to the scale
    // factor; basic output renders at twice that in each direction.
    if (Game_AdvancedScaling) {
        Render_Width = 360;
        Render_Height = 240;
        Display_Advanced_Flip_Procedure = Display_AdvancedFlip;
    } else {
        Display_Flip_Procedure = Display_BasicFlip;
    }
}

// Nothing is left to do here, as Display_DestroyWindow releases the window, renderer and textures.
void Cleanup_Display() {}

// Names are compared without regard to case. A Display_ key not known here also returns 0, so the
// caller can tell it was not taken.
int Config_Display(const char* key, const char* value) {
    if (SDL_strncasecmp(key, "Display_", 8) != 0) return 0;
    const char* name = key + 8;
    int v;
    const bool width = SDL_strcasecmp(name, "ScaledWidth") == 0;
    if (width || SDL_strcasecmp(name, "ScaledHeight") == 0) {
        int& size = width ? Display_ConfigWidth : Display_ConfigHeight;
        // v is set only for CONFIG_NUMBER, so it is read only then. A value of -5 is stored as 0;
        // 20000 exceeds the limit and, like text without a number, leaves the size as it was.
        if (Config_ReadNumber(width ? "Display_ScaledWidth" : "Display_ScaledHeight", value, DISPLAY_MAX_SCALED_SIZE,
                              "any window", std::to_string(size), &v) == CONFIG_NUMBER)
            size = v < 0 ? 0 : v;
        return 1;
    }
    if (SDL_strcasecmp(name, "Fullscreen") == 0) {
        // Any value other than yes or no keeps the current setting, yet the key still counts as
        // taken.
        if (SDL_strcasecmp(value, "yes") == 0) Display_ConfigFullscreen = 1;
        else if (SDL_strcasecmp(value, "no") == 0) Display_ConfigFullscreen = 0;
        return 1;
    }
    return 0;
}

void Display_CreateWindow() {
    if (!Game_Window) {
        // Saved because create_window replaces an automatic 0 with a factor fitted to the size
        // that may then fail.
        const int factor = Scaler_ScaleFactor;
        Creation made = create_window();
        // A second attempt makes sense only for a windowed size that differs from the default. A
        // scaler that does not start is not retried, since another size would not help it.
        if (made == Creation::failed && !Display_Fullscreen &&
            (chosen_width != DISPLAY_DEFAULT_WIDTH || chosen_height != DISPLAY_DEFAULT_HEIGHT)) {
            // Printed before the retry, which would replace both the chosen size and SDL's error
            // text.
            std::fprintf(stderr, "Warning: no window of %d x %d (%s): %s; using %d x %d instead\n", chosen_width,
                         chosen_height, size_keys().c_str(), SDL_GetError(), DISPLAY_DEFAULT_WIDTH,
                         DISPLAY_DEFAULT_HEIGHT);
            use_window_size(DISPLAY_DEFAULT_WIDTH, DISPLAY_DEFAULT_HEIGHT);
            Scaler_ScaleFactor = factor;  // an automatic factor is chosen again for this size
            made = create_window();
        }
        if (made == Creation::failed) std::fprintf(stderr, "Error: Couldn't create window: %s\n", SDL_GetError());
        // New textures and buffers: the next flip converts and presents.
        if (Game_Window) Display_ChangeCount.fetch_add(1, std::memory_order_release);
    }
    // Posted on every path, including a window that already existed or could not be made, so a
    // thread waiting on the semaphore goes on.
    SDL_SemPost(Game_DisplaySem);
}

void Display_DestroyWindow(int post) {
    if (Game_OldCursor) {
        SDL_SetCursor(Game_OldCursor);
        Game_OldCursor = nullptr;
    }
    VirtualKeyboard_Delete();
    // The last picture is replaced with black before the window is hidden; this is skipped when no
    // renderer was made.
    if (Game_Renderer) {
        SDL_SetRenderDrawColor(Game_Renderer, 0, 0, 0, 255);
        SDL_RenderClear(Game_Renderer);
        SDL_RenderPresent(Game_Renderer);
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (Game_Window) SDL_HideWindow(Game_Window);
    SDL_SetRelativeMouseMode(SDL_FALSE);
    release_made();
    // The layer buffer has just been freed, so the flag must not go on announcing an overlay in
    // it.
    Game_UseTextureData2 = 0;
    destroy_renderer_and_window();
    if (post) SDL_SemPost(Game_DisplaySem);
}
