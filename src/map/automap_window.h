// The automap screen: a scrollable picture of the current 3D map as far as
// the party explored it, opened by Tab, the map pop-up menu and the reveal
// spell through action 59, closed by Tab, a right click or a travel.
//
// The screen is a module (kind 5, not modal) with one UI object over the
// map area (W x H = Screen_width x Status_area_top, 360 x 192) and a scroll
// buffer of 8 x 8 tiles whose four view maps are on the display list. The
// picture (automap_drawing.h) is built once per opening.
//
// AutomapRevealMask (the argument of Show_automap, kept until the next
// opening): bit 0 people (character kinds 0, 1) as marker 17, bit 1 monster
// groups (kind 2) as marker 8, bit 2 chains and NPCs of automap kind 5.
//
// Mouse zones: a 3 x 3 grid over the map area, zone = column + 3 x row;
// columns x 0-15, 16 to W-17, W-16 to W-1 (rows likewise); 9 outside.
// The eight edge zones scroll by the touch table and show their pointers.
//
// The three blocks (picture, graphics, floor tiles) are claimed only for one
// frame's work. When the picture, the floor tiles or the graphics cannot be
// had, Init gives back what it took and the opening pops the module again:
// the automap stays closed and nothing is drawn through handle 0.
#pragma once

#include <cstdint>

#include "src/actions.h"
#include "src/scroll.h"
#include "src/ui/userface.h"

constexpr uint16_t AUTOMAP_REVEAL_PEOPLE = 1;
constexpr uint16_t AUTOMAP_REVEAL_MONSTERS = 2;
constexpr uint16_t AUTOMAP_REVEAL_KIND_5 = 4;
constexpr uint16_t AUTOMAP_ACTION = 59;
constexpr uint16_t AUTOMAP_KEY_TAB = 269;
constexpr uint16_t AUTOMAP_GRAPHICS_FILE_TYPE = 28;
constexpr uint16_t AUTOMAP_GRID_COLUMNS = 46, AUTOMAP_GRID_ROWS = 25;
constexpr uint16_t AUTOMAP_LOCATION_NAMES = 16;
constexpr uint16_t AUTOMAP_MODULE_KIND = 5;

// AutomapState: the module's state, valid from Init to Exit (the reveal bits
// from one opening to the next).
struct AutomapStateRecord {
    uint16_t reveal_bits;
    uint16_t object;  // automap UI object while the screen is built
    uint16_t picture_width, picture_height;  // squares
    uint16_t origin_x, origin_y;             // picture cell of map square (1, 1)
    uint16_t scroll_x, scroll_y;             // pixels
    uint32_t picture_handle, graphics_handle, floor_tiles_handle;
    // Claimed addresses and the sizes of the blocks, valid between a claim
    // and its release (0 outside).
    uint32_t picture, graphics, floor_tiles;
    uint32_t graphics_size, floor_tile_count;
    uint16_t ready;          // Init completed: the screen may be built and drawn
    uint16_t area_pushed;    // Init pushed the mouse area
    uint16_t scroll_made;    // SCROLL_Create ran
    uint16_t area_width, area_height;  // W and H at Init
    uint32_t location_names[AUTOMAP_LOCATION_NAMES];  // offsets in map text 0
    uint32_t marker_offsets[20];                      // kinds 2-19
    uint8_t redraw_grid[AUTOMAP_GRID_ROWS][AUTOMAP_GRID_COLUMNS];
    UiRect mouse_area;
    ScrollBuffer scroll;
};
extern AutomapStateRecord Automap;

// The action template (type 59, default callback Open_automap_screen), the
// module record and the pointer record per mouse zone.
extern ActionRecord AutomapAction;
extern ModuleRecord AutomapModule;
extern const uint16_t AutomapZonePointers[10];

// Opens the automap in a 3D map with these reveal bits; nothing in a 2D map.
void Show_automap(uint16_t reveal_bits);
// Default callback of action 59: removes the map's screen, pushes the
// automap and builds its screen; 1.
uint16_t Open_automap_screen(uint32_t record);
// Module hooks.
void Run_automap_step(uint32_t module);
void Init_automap(uint32_t module);
void Exit_automap(uint32_t module);
void Build_automap_screen(uint32_t module);
void Remove_automap_screen(uint32_t module);
void Update_automap_display(uint32_t module);
// Remove the screen, pop the module, build the screen below.
void Close_automap();
// The automap object's class (size 26; Key, Touched, Left click, Right click).
uint32_t Automap_class();
uint32_t Handle_automap_key(uint32_t object, uint32_t data, uint32_t entry);
// The key code of a Key method's data (the address of a cell holding the
// input event's address); 0 when either address is not game memory.
uint16_t Event_key_code(uint32_t data);
uint32_t Handle_automap_touch(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Handle_automap_right_click(uint32_t object, uint32_t data, uint32_t entry);
uint16_t Get_automap_mouse_zone(int16_t x, int16_t y);
void Scroll_automap(int16_t dx, int16_t dy);
