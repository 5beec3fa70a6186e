// The special-item windows in the top-left corner of the map view: the
// direction window (3D maps only), the sighting window and the clock window,
// shown once the party has used the matching special item (GameState
// special-item bits: bit 0 direction, bit 1 sighting, bit 3 clock; 0xFFFF
// under the debug switch).
//
// In 3D maps the windows are overlay objects, added by the first frame that
// shows them and removed when their bit clears; in 2D maps the sighting and
// clock windows are drawn into the view's scroll buffer at every redraw pass.
// The direction and clock windows draw into pixel maps over blocks of their
// own (file type "Relocatable OPM"), made at map entry and freed at map exit;
// a window whose block could not be made is never drawn.
#pragma once

#include <cstdint>

#include "src/overlay.h"
#include "zk/opm.h"

constexpr uint16_t SPECIAL_ITEM_DIRECTION = 1u << 0;
constexpr uint16_t SPECIAL_ITEM_SIGHTING = 1u << 1;
constexpr uint16_t SPECIAL_ITEM_CLOCK = 1u << 3;
constexpr int SPECIAL_ITEM_WINDOWS = 3;

// Window 0 direction at (7, 5) 30 x 29, 1 sighting at (5, 40) 32 x 27,
// 2 clock at (5, 74) 32 x 25.
extern OverlayObject Special_item_windows[SPECIAL_ITEM_WINDOWS];
extern OPM Direction_window_opm;
extern uint32_t Direction_window_handle;  // 870 bytes, 0 none
extern OPM Clock_window_opm;
extern uint32_t Clock_window_handle;  // 800 bytes, 0 none
// Overlay slot of each window in a 3D map, 0xFFFF while not shown.
extern uint16_t Special_item_slots[SPECIAL_ITEM_WINDOWS];
extern uint16_t Direction_marker_frame;  // 0-7

void Init_special_items();
void Exit_special_items();
// Removes the 3D overlays (nothing in a 2D map).
void Free_special_item_graphics();
void Draw_special_items_3D(uint16_t bits);
void Draw_special_items_2D(uint16_t bits);
// Queues the 2D view rectangles under the shown windows for the next pass.
void Mark_special_items_2D();

void Create_direction_window_buffer();
void Create_clock_window_buffer();
void Free_direction_window_buffer();
void Free_clock_window_buffer();
void Draw_direction_window();
void Draw_clock_window();
// The marker position 0-59 for a 3D view angle.
uint16_t Direction_marker_position(uint16_t angle);
