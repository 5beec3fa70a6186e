// Input on a 2D map: the map object over the 360 x 192 view (Map2DObject,
// no fields beyond the object header; methods Touched, Left click, Right
// click and Key), the mouse and keyboard movement modes that step the party
// while a button or cursor key is held, and the modal square selection of
// the right button that leaves its square (SelectedSquare) in the x and y
// of MapPopupTarget for the map pop-up menu.
//
// Mouse areas: the view split around the leader's figure into 3 x 3,
// area = column + 3 x row (0 left / above, 1 over, 2 right / below the
// figure); 9 outside the view.
#pragma once

#include <cstdint>

#include "src/ui/userface.h"

extern ModuleRecord Map2DMouseMoveModule;
extern ModuleRecord Map2DKeyMoveModule;
extern ModuleRecord Map2DSquareSelectModule;

// Mouse pointer number and asked direction (-1 none) of areas 0-9.
extern const uint16_t MouseAreaPointerTable[10];
extern const int16_t MouseAreaDirectionTable[10];
// Directions by (sign dy + 1) x 3 + (sign dx + 1); -1 in the centre.
extern const int16_t KeyDirectionTable[9];
// 18 x 18 corner brackets drawn masked around the selected square.
extern const uint8_t SquareFrameGraphic[18 * 18];

// Game address of the map object's class record.
uint32_t Map2D_object_class();

uint32_t Touch_2D_map(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Left_click_2D_map(uint32_t object, uint32_t data, uint32_t entry);
uint32_t Right_click_2D_map(uint32_t object, uint32_t data, uint32_t entry);
// data: game address of a cell holding the input event's address.
uint32_t Handle_2D_map_key(uint32_t object, uint32_t data, uint32_t entry);

void Init_2D_mouse_move(uint32_t module);
void Do_2D_mouse_move(uint32_t module);
void Exit_2D_mouse_move(uint32_t module);
void Init_2D_key_move(uint32_t module);
void Do_2D_key_move(uint32_t module);
void Exit_2D_key_move(uint32_t module);
void Init_2D_square_select(uint32_t module);
void Do_2D_square_select(uint32_t module);
void Exit_2D_square_select(uint32_t module);

uint16_t Get_2D_mouse_area(int16_t x, int16_t y);
void Move_2D_toward_mouse();
uint16_t Move_2D_by_keys();
void Highlight_2D_square(int16_t x, int16_t y);
// The rectangle the square selection confines the pointer to.
UiRect Square_selection_area();
