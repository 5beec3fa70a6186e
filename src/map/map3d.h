// The 3D map module (kind 2): the base module while the party is in a 3D
// map. Init loads the lab, sets the 3D engine up for it and places the
// camera; the screen hooks open the 3D window (a virtual pixel map on the
// screen) with its view object; each frame moves the NPCs and the clock and
// draws the view with its light, animated walls, edge marker and
// special-item windows. Mouse and keys on the view object turn, look, push
// the movement modules (map3d_move.h) or the pick module (map3d_pick.h).
//
// Engine statuses are reported under "3DM" with the module's own table and
// end the game run (Request_game_exit: exit reason 1 and the quit flag).
//
// The window is centred in the map area (the 360 x 192 above the status
// area): size option s gives 120 + 240s/100 by 64 + 128s/100.
#pragma once

#include <cstdint>

#include "src/game_errors.h"
#include "src/ui/userface.h"
#include "zk/opm.h"

extern ModuleRecord Map3DModule;

// The 3D window on the screen: top left, width and height.
struct View3DWindow {
    uint16_t x, y, width, height;
};
static_assert(sizeof(View3DWindow) == 8);
extern View3DWindow View_3D_window;
extern OPM View_3D_OPM;  // the engine's target, on the screen pixel map

// Module state.
extern uint16_t Window_3D_size_option;  // the size the window was last made with
extern uint16_t Map3D_object;           // the 3D view object while the screen is built (0 none)
extern uint16_t Map3D_screen_built;
extern uint16_t Edge_marker_3D;         // 0-5 drawn by the next display, 0xFFFF none
extern int16_t Light_level_3D;
extern int16_t Base_light_level_3D;

// The 3DM table: the engine's codes in ascending order, ended by code 0.
constexpr int MAP3D_ERROR_ENTRIES = 11;
extern const GameErrorTableEntry Map3D_error_table[MAP3D_ERROR_ENTRIES + 1];
constexpr int EDGE_MARKER_SIZE = 16;
extern const uint8_t Edge_marker_images[6][EDGE_MARKER_SIZE * EDGE_MARKER_SIZE];
constexpr uint16_t EDGE_MARKER_NONE = 0xFFFF;
constexpr uint16_t CAMERA_HEIGHT_3D = 165;
constexpr uint16_t ASPECT_RATIO_3D = 111;
extern const int16_t Side_shade_factors[4];

// Module hooks.
void Init_3D_map(uint32_t module);
void Exit_3D_map(uint32_t module);
void Build_3D_map_screen(uint32_t module);
void Remove_3D_map_screen(uint32_t module);
void Update_3D_map(uint32_t module);
void Update_3D_map_display();

// Sizes and places the window and its pixel map and tells the engine; the
// engine's status (reported, and the run ended, when not 0).
uint16_t Set_3D_window_size(uint16_t size);
uint16_t Report_3D_error(uint16_t code);
int16_t Compute_base_light_level(int16_t base_depth_scale);
int16_t Get_3D_light_level();
// One display's step of the light level toward the target (at most 20).
void Step_3D_light();
uint16_t Depth_scale_for_light();
// Party view direction 0-3 of a 14-bit camera angle.
uint16_t View_direction_of_angle(uint16_t angle);
// Turns the camera by n in steps of 512 with a frame and a refresh between.
void Turn_3D_view(int32_t n);
void Look_3D_up();
void Look_3D_down();

// 1 when every set-up call succeeded; 0 after the first failing status was
// reported.
uint16_t Init_3D_engine_for_lab();
// Draws the current view into the view pixel map (also for the dialogue
// and the picking).
void Draw_3D_map_view();

// The view object.
uint32_t Map3D_object_class();
uint32_t Touch_3D_view(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Click_3D_view(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Right_click_3D_view(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Key_3D_view(uint32_t object, uint32_t data, uint32_t entry);
