// The game's screens: the layout words every module reads, the screen pixel
// map the display shows, the back buffer holding the slab (the background
// picture the screen's root object redraws from), a copy of the slab's
// bottom-right corner, and the palette handed to the screen library.
//
// Init_screens runs once per game run before anything draws; Exit_screens
// undoes it at the end of the run (the corner copy lives until the memory
// manager ends). Each failure of Init_screens pushes a game error under
// "src\game" and leaves what was made so far for the main program's shut-down:
//   code 1 line 639  no memory for the screen
//   code 2 line 657  the screen pixel map could not be made
//   code 3 line 927  the screen could not be opened
//   code 4 line 679  the slab is missing or shorter than 360 x 240 bytes
//   code 1 line 692  no memory for the back buffer
//   code 1 line 730  no memory for the corner copy
#pragma once

#include <cstdint>

#include "zk/opm.h"

// Layout words (set by Set_screen_layout). Screen_width and Screen_height are
// declared with the UI services (src/ui/ui_services.h).
extern uint16_t Screen_width, Screen_height;
extern uint16_t Status_area_top;   // 192: height of the map area, top of the status area
extern uint16_t Status_line_left;  // 181
extern uint16_t Status_line_top;   // 195

constexpr uint16_t SLAB_FILE_TYPE = 5;
constexpr uint32_t SCREEN_BYTES = 360u * 240u;
constexpr int CORNER_WIDTH = 34, CORNER_HEIGHT = 48;

extern OPM Screen_OPM;
extern OPM Back_buffer_OPM;
extern OPM Corner_copy_OPM;
extern uint32_t Screen_handle, Back_buffer_handle, Corner_copy_handle;

void Set_screen_layout();
// 1 when the screen shows the slab; 0 after a failure (error pushed).
uint16_t Init_screens();
void Exit_screens();
