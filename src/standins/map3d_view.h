// STAND-IN of the 3D view's drawing, until the 3D map lands. The real work
// replaces the body and keeps the name.
#pragma once

#include <cstdint>

// Builds and draws the 3D view into the screen pixel map; the stand-in
// draws nothing and counts the calls.
void Draw_3D_map_view();
extern uint32_t Standin_3D_view_draws;
