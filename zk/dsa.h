// DSA screen library ("ZKDSA Library" in error entries): opens the screen for
// a screen pixel map, keeps one or two display pages in video memory, copies
// pixel maps into the page being drawn, flips pages and writes the palette.
//
// The platform serves one video mode, VESA 157h (360 by 240, 8 bits, 480
// lines of video memory behind one 64 KB window). The VGA kinds of the mode
// table need ports and video memory the platform does not have: a screen of
// those kinds is refused before any port or BIOS request, since an unserved
// request stops the game.
//
// While it writes video memory the library keeps the SYSTEM library's mouse
// pointer intact (zk/system_mouse.h): on a one-page screen it merges the
// pointer into its copy, on a two-page screen the pointer reaches a page only
// through the flip.
#pragma once

#include <cstddef>
#include <cstdint>

// Mode table row: the search compares width, height and depth.
struct ScreenModeEntry {
    uint16_t width, height, depth, mode, kind, two_pages;
};
static_assert(sizeof(ScreenModeEntry) == 12);

constexpr uint16_t DSA_KIND_VESA = 0;    // banked through a 64 KB window
constexpr uint16_t DSA_KIND_LINEAR = 1;  // VGA mode 13h at A0000h
constexpr uint16_t DSA_KIND_PLANAR = 2;  // VGA mode 13h unchained

constexpr uint32_t DSA_FLAG_VESA_ONLY = 4;
constexpr uint32_t DSA_FLAG_PLANAR_ONLY = 8;
constexpr uint32_t DSA_FLAG_TWO_PAGES = 0x10000;  // after an open: the screen has two pages

// DsaScreen (16 bytes), read by the event, system and colours code.
//   OFFSET SIZE MEANING
//   0      4    open: 1 while the screen is open
//   4      4    game address of the screen pixel map
//   8      4    game address of the palette record (DsaPalette)
//   12     4    flags given to DSA_OpenScreen (bit 16: two pages)
struct DsaScreen {
    uint32_t open;
    uint32_t map;
    uint32_t palette;
    uint32_t flags;
};
static_assert(sizeof(DsaScreen) == 16);
static_assert(offsetof(DsaScreen, map) == 4);
static_assert(offsetof(DsaScreen, palette) == 8);
static_assert(offsetof(DsaScreen, flags) == 12);

// DsaPalette: count, first colour (not used when writing), then count entries
// of red, green, blue (8 bits each) and one byte that is not read.
//   OFFSET SIZE MEANING
//   0      2    colour count
//   2      2    first colour
//   4      4n   entries
#pragma pack(push, 1)
struct DsaPalette {
    uint16_t count;
    uint16_t first;
    uint8_t colours[256][4];
};
#pragma pack(pop)
static_assert(sizeof(DsaPalette) == 1028);
static_assert(offsetof(DsaPalette, colours) == 4);

// The mode table, ended by a row of zeros.
extern const ScreenModeEntry DSA_ScreenModes[11];

// ---- Library state (game thread only) --------------------------------------
extern DsaScreen DSA_Screen;           // the one screen record
extern DsaPalette DSA_Palette;         // the library's own palette record
extern uint16_t DSA_Initialised;
extern uint32_t DSA_CurrentScreen;     // game address of DSA_Screen while opened, else 0
extern uint16_t DSA_VideoMode;         // FFFFh while no screen is open
extern uint16_t DSA_Kind;
extern uint16_t DSA_PageCount;         // 1 or 2
extern uint16_t DSA_DrawPage;          // the page copies write to (the screenshot writer reads it)
extern uint32_t DSA_PageFirstLine[4];  // VESA: page x screen height
extern uint32_t DSA_ScreenSize;        // the pixel map's size field
extern uint32_t DSA_ScreenHeight;
extern uint32_t DSA_VideoLineLength;
extern uint16_t DSA_LineLengthDiffers;
extern uint32_t DSA_WindowSize;        // bytes; the plane size in the planar kind
extern uint32_t DSA_BankStep;          // window size / granularity
extern uint32_t DSA_VideoMemory;       // bytes, from the logical line length call
extern uint16_t DSA_CurrentBank;       // bank cache; FFFFh = none selected yet
extern uint16_t DSA_SecondWindow;      // FFFFh when window B is switched with window A
extern uint16_t DSA_PreviousMode;      // restored at close
extern uint32_t DSA_ControllerBlock;   // VESA information blocks (DOS memory), 0 when none
extern uint32_t DSA_ModeBlock;

// 1 = ready; 0 = BASEMEM_Init failed (error pushed).
int DSA_Init();
// Closes an open screen and clears the initialised flag.
void DSA_Exit();
// Opens the screen for the pixel map (game address) with the flags: 1 = open;
// 0 = no mode qualifies (error pushed), the kind is refused, or the VESA
// set-up failed (nothing pushed).
int DSA_OpenScreen(uint32_t map, uint32_t flags);
// Takes the pointer off, frees the VESA blocks and restores the previous mode.
void DSA_CloseScreen();
// Copies the screen pixel map to the draw page when it changed or force != 0.
void DSA_CopyMainOPMToScreen(uint32_t force);
// Copies a pixel map (usually a virtual window onto the screen pixel map) to
// the draw page at (x, y), clipped.
void DSA_CopyOPMToScreen(uint32_t map, int32_t x, int32_t y, uint32_t force);
// Shows the draw page, waits for the retrace, makes the other page the draw page.
void DSA_FlipPage();
// Writes the current screen's palette to the colour registers.
void DSA_ActivatePalette();

// Error data (12 bytes): message, value 1, value 2.
#pragma pack(push, 1)
struct DsaErrorData {
    uint32_t message;
    int32_t value1;
    int32_t value2;
};
#pragma pack(pop)
static_assert(sizeof(DsaErrorData) == 12);
// Printer of the library's entries: "ERROR!: %s  %ld, %ld".
void DSA_FormatError(char* out, const uint8_t* data, uint32_t space);
