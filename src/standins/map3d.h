// STAND-IN of the 3D map module (kind 2), until the 3D map lands: it loads
// the map's lab data, shows a flat placeholder view and does the map-side
// duties of the module (NPC set-up and exit, palette, the NPC update and the
// clock, the special-item windows every frame, the automap on Tab). The
// conversions between squares and 3D positions, the square-wall movement
// test and the line of sight follow the 3D map's formulas.
#pragma once

#include <cstdint>

#include "src/map/npc_sight.h"  // Camera_3D_angle

#include "src/map/npc_3d.h"

// What tests see of the stand-in's own calls.
struct Standin3DCalls {
    uint32_t camera_placements;
    uint32_t display_updates;
};
extern Standin3DCalls Standin_3d_calls;

// The module record (kind 2) that map entry pushes for a 3D map.
#include "src/ui/userface.h"
extern ModuleRecord Map3DModule;
// The 3D view window on the screen: top left, width and height. The
// stand-in's view covers the map area.
struct View3DWindow {
    uint16_t x, y, width, height;
};
static_assert(sizeof(View3DWindow) == 8);
extern View3DWindow View_3D_window;
// Square size taken when the lab's scale exponent lies outside 7 to 10.
constexpr uint16_t MAP3D_STANDIN_SQUARE_SIZE = 512;
// Hooks: Init loads and prepares the lab data (Load_lab_data; a failure ends
// the game run), takes the square size from the lab (1 << its scale
// exponent), sets the sound square size and the NPC contact distance, places
// the camera and lists the NPCs; Exit frees the lab data (Free_lab_data); the screen hooks
// load the palette and end with Finish_map_display; the step moves the NPCs
// and then the clock; the frame hook is Update_map_display.
void Init_3D_map(uint32_t module);
void Exit_3D_map(uint32_t module);
void Build_3D_map_screen(uint32_t module);
void Remove_3D_map_screen(uint32_t module);
void Update_3D_map(uint32_t module);
// The map area's UI object while the screen is built (0 none) and its key
// method: Tab (key code 269) opens the automap with reveal bits 0.
extern uint16_t Map3D_object;
uint32_t Map3D_object_class();
uint32_t Handle_3D_map_key(uint32_t object, uint32_t data, uint32_t entry);

// The party camera's position as the maps read it (s32 in the low two words).
int32_t Camera_3D_x();
int32_t Camera_3D_z();
void Set_camera_3D_position(int32_t x, int32_t z);
// The view angle 0-16383 (bits 16-29 of the angle word).

// Centre of square (x, y): X = size * (x - 1) + size / 2,
// Z = size / 2 + (map height - y) * size.
void Convert_square_to_3D(int16_t x, int16_t y, int32_t* out_x, int32_t* out_z);
// The square holding (X, Z): x = X / size + 1, y = map height - Z / size.
void Convert_3D_to_square(int32_t x, int32_t z, uint16_t* out_x, uint16_t* out_y);
// Non-zero when the mover may go by (dX, dZ), or by one component of it
// sliding along a wall; X, Z advanced and dX, dZ the step made. 0 with dX,
// dZ cleared when it may not. A square blocks when it lies outside the map
// or holds a wall.
uint16_t Check_3D_movement(MoveRequest3D* request);
// 0 when the squares are equal or no square strictly between them on the
// line blocks the view; non-zero when one does.
uint16_t Check_3D_line_of_sight(uint16_t x1, uint16_t y1, uint16_t x2, uint16_t y2, uint16_t movement_class,
                                uint16_t mover);
