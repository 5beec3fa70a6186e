// The combat scene view: scene coordinates and their projection, where the
// battlefield squares and the participants lie in the scene, and the frame
// of the view (background, then every COMOB by depth in its draw mode).
//
// Scene units: X left to right (0 the middle), Y height above the ground (up
// positive), Z depth away from the viewer (0 is row 2); at Z = 0 100 units
// are one pixel. Projection, divisions truncating toward zero:
//   X' = X / 100, Y' = Y / 100 - 83, Z' = Z / 100; nothing drawn for Z' < -110;
//   depth = 148 + Z'; x = 180 + X' x 148 / depth, y = 96 - Y' x 148 / depth.
//
// Draw modes (Draw_mode of a COMOB), non-zero frame pixels only:
//   0 the pixels; 1 all in Colour; 2 table[pixel]; 3 table[screen pixel]
//   (2 and 3: the 256-byte table at Colour_table_offset in the Colour_table
//   block, or at the game address Colour_table_offset when Colour_table is
//   0); 4, 7, 8 blend table[screen x 256 + pixel] of the transparency
//   tables at +0, +65,536, +131,072; 5 one pixel and 6 a 2 x 2 box in
//   Colour at the projected point; others nothing.
#pragma once

#include <cstdint>

constexpr int32_t COMBAT_VIEW_WIDTH = 360;
constexpr int32_t COMBAT_VIEW_HEIGHT = 192;
constexpr int32_t COMBAT_VIEW_SCALE = 148;
constexpr int32_t COMBAT_EYE_HEIGHT = 83;
constexpr int32_t COMBAT_NEAR_LIMIT = -110;
constexpr int32_t COMBAT_CENTRE_X = 180, COMBAT_CENTRE_Y = 96;
constexpr uint32_t BLEND_TABLE_SIZE = 65536;

// Frames drawn by Draw_combat_scene since the start (for tests).
extern uint32_t Combat_scene_frames;

// The screen point of a scene point and its depth (38 and up); 0 when it
// lies behind the near limit.
int Project_scene_point(int32_t x, int32_t y, int32_t z, int32_t* screen_x, int32_t* screen_y,
                        int32_t* depth);
// Column 0-5 of rows 0-4, or row -1 for the party's places in front.
void Get_square_position(int16_t column, int16_t row, int32_t* x, int32_t* z);
// Scene rectangles, top above bottom; (0, 0, 100, -100) for an illegal COMOB.
void Get_COMOB_rect(uint32_t comob, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
void Get_participant_rect(uint32_t participant, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);
// The point effects aim at: a party member's place, or a quarter down the
// middle of a monster's COMOB, one unit in front of it.
void Get_participant_centre(uint32_t participant, int32_t* x, int32_t* y, int32_t* z);
// The point an attack or a missile aimed at the square reaches: its
// occupant's centre, else the square on the ground. A square off the field
// holds nobody.
void Get_square_target_point(uint16_t column, uint16_t row, int32_t* x, int32_t* y, int32_t* z);

// One frame of the view into the screen's pixel map.
void Draw_combat_scene();
void Draw_COMOB(uint32_t comob);

// The draw-mode routines: target pixel map, the frame's top left corner,
// its size, the scaled size, its pixels, and the colour or table address.
void Draw_COMOB_plain(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                      uint32_t pixels);
void Draw_COMOB_one_colour(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                           uint32_t pixels, uint32_t colour);
void Draw_COMOB_through_table_2(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw,
                                int32_t sh, uint32_t pixels, uint32_t table);
void Draw_COMOB_through_table(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                              uint32_t pixels, uint32_t table);
void Draw_COMOB_blended(uint32_t map, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sw, int32_t sh,
                        uint32_t pixels, uint32_t table);
