// The 2D map module: the module record that Enter_map pushes for a 2D map,
// its Init and Exit (the tile set, the party and NPC figures, the view), the
// screen build and removal, one game frame (Update_2D_map), the view update,
// the 2D light and the square / pixel conversions.
//
// Failures of the tile-set loads report "File access error." from
// "src\map\2d_map" (lines 252, 262, 272), request the game's exit and end
// Init at once; Exit then frees only what was loaded.
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

extern ModuleRecord Map2DModule;
// u16 per tile set 0-11: 1 = big figures. Larger tile sets use small figures.
extern const uint16_t BigFiguresTable[12];

extern uint32_t Map2D_last_update_tick;
extern uint16_t Map2D_object;        // handle of the 2D map object while the screen is built
extern uint16_t Map2D_screen_built;
// The frame pacing's wait (Game_WaitTimerTicks; tests record it instead).
extern void (*Map2D_wait_ticks)(int ticks);

void Init_2D_map(uint32_t module);
void Exit_2D_map(uint32_t module);
void Build_2D_map_screen(uint32_t module);
void Remove_2D_map_screen(uint32_t module);
void Update_2D_map(uint32_t module = 0);
void Update_2D_map_view();

uint16_t Get_2D_light_level();
void Init_2D_light();
void Update_2D_light();
void Apply_2D_light();
void Reset_2D_party_position();

void Convert_square_to_view_pixels(uint16_t x, uint16_t y, int16_t* px, int16_t* py);
void Convert_square_to_2D_pixels(int16_t x, int16_t y, int32_t* px, int32_t* py);
void Convert_2D_pixels_to_square(int32_t px, int32_t py, int16_t* x, int16_t* y);
