// Display and presentation: the window, the renderer and its textures (all on
// the process's main thread), the conversion of the visible frame-buffer page
// into 32-bit texture data (on the flip thread) and the enhanced 3D overlay.
//
// The start-up and the event loop (platform/main.cpp) read and write the
// globals below; the functions are called at the fixed points named there.
// display.cpp holds the settings, the window and the module hooks;
// display_flip.cpp the palettes, the overlay records and the conversions.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

// ---- Settings and sizes ------------------------------------------------------

extern int Display_ConfigWidth, Display_ConfigHeight;   // Display_ScaledWidth/Height (720, 480)
// The defaults of Display_ScaledWidth and Display_ScaledHeight: the size a
// window falls back to when the configured one cannot be opened.
constexpr int DISPLAY_DEFAULT_WIDTH = 720, DISPLAY_DEFAULT_HEIGHT = 480;
// Display_ScaledWidth and Display_ScaledHeight above this are no window
// size (SDL and the window systems refuse them); such a value is not taken.
constexpr int DISPLAY_MAX_SCALED_SIZE = 16384;
extern int Display_ConfigFullscreen;                    // Display_Fullscreen (0 no, 1 yes)
extern int Display_Width, Display_Height;               // window size (output size in fullscreen)
extern int Display_Bitsperpixel;                        // 32: ARGB8888 textures
extern int Display_Fullscreen;                          // 1 for a fullscreen window
extern int Display_FSType;                              // 1 keep aspect (letterbox), 2 stretch
extern int Render_Width, Render_Height;                 // size of Game_TextureData
extern int Picture_Width, Picture_Height;               // size of the picture on the output
extern int Picture_Position_UL_X, Picture_Position_UL_Y;
extern int Picture_Position_BR_X, Picture_Position_BR_Y;
extern int Game_AdvancedScaling;                        // 1 for the advanced output
extern int Game_ScalingQuality;                         // 1 linear, 0 nearest filtering
extern int Game_AdvancedScaler;                         // 1 normal, 2 hqx, 3 xbrz
extern int Game_ScaleFactor;                            // Display_ScalerFactor (0 = max)
extern int Game_ExtraScalerThreads;                     // -1 = auto
extern int Game_MouseCursor;                            // 0 normal, 1 minimal, 2 none
extern int Scaler_ScaleFactor;                          // factor of the advanced output (1 basic)
extern int Scaler_ScaleTexture, Scaler_ScaleTextureData;  // GPU scaling, CPU scaling

// ---- Objects of the main thread ------------------------------------------------

extern SDL_Window* Game_Window;
extern SDL_Renderer* Game_Renderer;
extern SDL_Texture* Game_Texture[3];        // streaming textures of the picture
extern SDL_Texture* Game_ScaledTexture[3];  // render targets (GPU scaling)
extern SDL_Texture* Game_Texture2[3];       // overlay layer (GPU scaling)
extern int Game_CurrentTexture;             // 0..2: the one the next present uploads into

// Host buffers: the converted picture, the overlay layer and the CPU-scaled picture.
extern void* Game_TextureData;
extern void* Game_TextureData2;
extern void* Game_ScaledTextureData;
extern int Game_UseTextureData2;            // non-zero when the layer holds an overlay

// 0x00RRGGBB and 0xFFRRGGBB colours, written only through Set_Palette_Value.
extern uint32_t Display_Palette[256];
extern uint32_t Display_OpaquePalette[256];

// Raised after every change of what a conversion reads besides the page and
// the palette words themselves: each palette entry that takes a new colour,
// each change of the visible page's overlay record, each new window. The flip
// thread compares it with its value at the last conversion, so a change that
// was undone meanwhile still converts again.
extern std::atomic<uint32_t> Display_ChangeCount;
// Main thread: set by whatever draws over the presented picture (a video
// frame), so that the next flip presents even an unchanged picture.
extern int Display_RepaintNeeded;

// ---- Enhanced 3D view ----------------------------------------------------------

extern int Game_UseEnhanced3DEngine;
extern int Game_UseEnhanced3DEngineNewValue;  // Display_Enhanced_3D_Rendering (default on)

// Overlay of one page (fields in this order).
struct _overlay_info_ {
    int32_t state;          // 1 drawn for this page, 0 none, -1 enhanced view off
    uint8_t* draw_buffer;   // overlay buffer (game memory)
    uint8_t* copy_buffer;   // Game_ScreenViewpartOriginal buffer (host)
    int32_t x, y, width, height;                  // 360 by 240 units
    int32_t out_x, out_y, out_width, out_height;  // output pixels
};
extern _overlay_info_ Game_OverlayDraw;     // page being prepared
extern _overlay_info_ Game_OverlayDisplay;  // visible page
// Two halves of 307200 bytes from x86_malloc; factor^2 * 69120 bytes each
// with the advanced output at a factor of 3 or more.
extern uint8_t* Game_ScreenViewpartOverlay[2];
extern uint8_t* Game_ScreenViewpartOriginal[2];  // 2 x 69120 bytes from the host heap

// ---- Functions -------------------------------------------------------------------

void Init_Display();   // defaults (before SDL starts)
void Init_Display2();  // after the configuration: sizes, palette
void Cleanup_Display();
// Configuration keys of this module; 1 when the key is taken (whatever the value).
// A scaled size above DISPLAY_MAX_SCALED_SIZE is not taken: one line on
// standard error names the key, the value and the size kept.
int Config_Display(const char* key, const char* value);

void Set_Palette_Value(int index, int r, int g, int b);

// User event 0: makes the window; always ends by posting Game_DisplaySem.
// A window of the configured size that SDL cannot make falls back to the
// default size with one line on standard error naming the keys; when no
// window can be made at all an "Error:" line says why (the game's mode
// request then fails and the game thread stops).
void Display_CreateWindow();
// User event 1 (post = 1) or Game_CleanState on the main thread (post = 0).
void Display_DestroyWindow(int post);

void Display_BasicFlip(const uint8_t* page, void* out);
void Display_AdvancedFlip(const uint8_t* page, void* out, void* layer, int* use_layer);
int Display_OverlayVisible(const uint8_t* page, const _overlay_info_* info);

// The flip thread's conversions (Display_BasicFlip, Display_AdvancedFlip).
extern void (*Display_Flip_Procedure)(const uint8_t* page, void* out);
extern void (*Display_Advanced_Flip_Procedure)(const uint8_t* page, void* out, void* layer,
                                               int* use_layer);
