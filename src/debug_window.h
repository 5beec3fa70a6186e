// The debug text window: a plain window of its own pixels, shown over the
// screen through an object layer of its own, filled with colour 192 and
// written line by line in DebugTextStyle (flat colour 194). The memory
// reports and the event inspector print into it. A full page, and closing a
// window with something printed on it, wait for a key or a click.
//
// DebugTextWindowState (game-wide, one window at a time):
//   OFFSET SIZE MEANING
//   0      4    memory handle of the pixels ("Relocatable OPM", user value =
//               the pixel map), 0 while the window is closed
//   4      44   OPM over those pixels, width x height, depth 1
//   48     2    width
//   50     2    height
//   52     2    x (s16): position of the window, also where lines start
//   54     2    y (s16)
//   56     2    print y: top of the next text
//   58     2    print x: left of the next text
//
// The pixel block is claimed only while its pixel map is made; the block's
// mover keeps the map's data address right when the memory manager moves it.
// When the block cannot be had the window does not open: printing, new
// lines and closing then do nothing. An open while a window is open (a debug
// key read during a window's wait) is refused, and its close does nothing:
// the inner caller prints into the open window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zk/opm.h"
#include "zk/text.h"

#pragma pack(push, 1)
struct DebugTextWindowState {
    uint32_t handle;
    OPM map;
    uint16_t width, height;
    int16_t x, y;
    uint16_t print_y, print_x;
};
#pragma pack(pop)
static_assert(sizeof(DebugTextWindowState) == 60);
static_assert(offsetof(DebugTextWindowState, map) == 4);
static_assert(offsetof(DebugTextWindowState, width) == 48);
static_assert(offsetof(DebugTextWindowState, print_y) == 56);
static_assert(offsetof(DebugTextWindowState, print_x) == 58);

extern DebugTextWindowState DebugTextWindow;
// Ink 7 in the standard font, no shadow, left aligned.
extern TextStyle DebugTextStyle;

constexpr uint8_t DEBUG_PAPER_COLOUR = 192;
constexpr uint8_t DEBUG_INK_COLOUR = 194;
constexpr uint16_t DEBUG_INK = 7;
constexpr uint16_t DEBUG_LINE_PITCH = 10;

// 1 while a window is open (its pixels could be allocated).
int Debug_text_window_open();

// Opens the window at (x, y) of width x height and makes it the drawing
// target; the module on top gets no steps and the overlays are hidden while
// it is open.
void Open_debug_text_window(int16_t x, int16_t y, uint16_t width, uint16_t height);
// Fills the window with colour 192, puts the print position at (x, y) and
// refreshes the display.
void Clear_debug_text_window();
// Next line; a full window waits for a key or click and is cleared.
void Debug_text_new_line();
// Waits unless the print position is (0, 0), then gives back all the window
// took; the screen as it was under it is shown again at the next refresh.
void Close_debug_text_window();
