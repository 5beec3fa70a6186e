// Display and presentation: a plain first version (one window with a
// renderer and three streaming textures, the basic conversion). The full
// module replaces these bodies; the names and globals stay.
#include "platform/display.h"

#include <cstring>

#include "platform/main.h"

int Display_ConfigWidth = 720, Display_ConfigHeight = 480;
int Display_ConfigFullscreen = 0;
int Display_Width = 720, Display_Height = 480;
int Display_Bitsperpixel = 32;
int Display_Fullscreen = 0;
int Display_FSType = 1;
int Render_Width = 720, Render_Height = 480;
int Picture_Width = 720, Picture_Height = 480;
int Picture_Position_UL_X = 0, Picture_Position_UL_Y = 0;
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

uint32_t Display_Palette[256];
uint32_t Display_OpaquePalette[256];

int Game_UseEnhanced3DEngine = 0;
int Game_UseEnhanced3DEngineNewValue = 0;
_overlay_info_ Game_OverlayDraw = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
_overlay_info_ Game_OverlayDisplay = {-1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0};
uint8_t* Game_ScreenViewpartOverlay[2] = {};
uint8_t* Game_ScreenViewpartOriginal[2] = {};

void (*Display_Flip_Procedure)(const uint8_t*, void*) = Display_BasicFlip;
void (*Display_Advanced_Flip_Procedure)(const uint8_t*, void*, void*, int*) = Display_AdvancedFlip;

void Init_Display() {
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
    Display_Bitsperpixel = 32;
    Render_Width = Game_AdvancedScaling ? 360 : 720;
    Render_Height = Game_AdvancedScaling ? 240 : 480;
    Display_Width = Display_ConfigWidth > 0 ? Display_ConfigWidth : 640;
    Display_Height = Display_ConfigHeight > 0 ? Display_ConfigHeight : 480;
    Picture_Width = Display_Width;
    Picture_Height = Display_Height;
    Picture_Position_UL_X = 0;
    Picture_Position_UL_Y = 0;
    Picture_Position_BR_X = Picture_Width - 1;
    Picture_Position_BR_Y = Picture_Height - 1;
    std::memset(Display_Palette, 0, sizeof Display_Palette);
}

void Cleanup_Display() {}

static bool read_int(const char* value, int* out) { return SDL_sscanf(value, "%i", out) == 1; }

int Config_Display(const char* key, const char* value) {
    if (SDL_strncasecmp(key, "Display_", 8) != 0) return 0;
    const char* name = key + 8;
    int v;
    if (SDL_strcasecmp(name, "ScaledWidth") == 0) {
        if (read_int(value, &v)) Display_ConfigWidth = v < 0 ? 0 : v;
        return 1;
    }
    if (SDL_strcasecmp(name, "ScaledHeight") == 0) {
        if (read_int(value, &v)) Display_ConfigHeight = v < 0 ? 0 : v;
        return 1;
    }
    if (SDL_strcasecmp(name, "Fullscreen") == 0) {
        if (SDL_strcasecmp(value, "yes") == 0) Display_ConfigFullscreen = 1;
        else if (SDL_strcasecmp(value, "no") == 0) Display_ConfigFullscreen = 0;
        return 1;
    }
    return 0;
}

void Set_Palette_Value(int index, int r, int g, int b) {
    const uint32_t rgb = (uint32_t(r & 0xFF) << 16) | (uint32_t(g & 0xFF) << 8) | uint32_t(b & 0xFF);
    Display_Palette[index & 0xFF] = rgb;
    Display_OpaquePalette[index & 0xFF] = 0xFF000000u | rgb;
}

void Display_CreateWindow() {
    if (!Game_Window) {
        Game_Window = SDL_CreateWindow("KX-Main", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                       Display_Width, Display_Height, 0);
        if (Game_Window) {
            Game_Renderer = SDL_CreateRenderer(Game_Window, -1, SDL_RENDERER_SOFTWARE);
            for (int i = 0; Game_Renderer && i < 3; i++)
                Game_Texture[i] = SDL_CreateTexture(Game_Renderer, SDL_PIXELFORMAT_ARGB8888,
                                                    SDL_TEXTUREACCESS_STREAMING, Render_Width,
                                                    Render_Height);
            Game_CurrentTexture = 0;
        }
    }
    SDL_SemPost(Game_DisplaySem);
}

void Display_DestroyWindow(int post) {
    for (int i = 0; i < 3; i++) {
        if (Game_Texture[i]) SDL_DestroyTexture(Game_Texture[i]);
        Game_Texture[i] = nullptr;
    }
    if (Game_Renderer) SDL_DestroyRenderer(Game_Renderer);
    Game_Renderer = nullptr;
    if (Game_Window) SDL_DestroyWindow(Game_Window);
    Game_Window = nullptr;
    if (post) SDL_SemPost(Game_DisplaySem);
}

void Display_BasicFlip(const uint8_t* page, void* out) {
    // Every game pixel becomes 2 by 2 pixels of the 720 by 480 picture.
    auto* dst = static_cast<uint32_t*>(out);
    for (int y = 0; y < 240; y++) {
        uint32_t* row = dst + size_t(2 * y) * 720;
        for (int x = 0; x < 360; x++) row[2 * x] = row[2 * x + 1] = Display_Palette[page[y * 360 + x]];
        std::memcpy(row + 720, row, 720 * 4);
    }
}

void Display_AdvancedFlip(const uint8_t* page, void* out, void* layer, int* use_layer) {
    auto* dst = static_cast<uint32_t*>(out);
    for (int i = 0; i < 360 * 240; i++) dst[i] = Display_Palette[page[i]];
    if (use_layer) *use_layer = 0;
}

int Display_OverlayVisible(const uint8_t* page, const _overlay_info_* info) { return 0; }
