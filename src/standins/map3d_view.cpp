// STAND-IN of the 3D view's drawing; see map3d_view.h.
#include "src/standins/map3d_view.h"

uint32_t Standin_3D_view_draws = 0;

void Draw_3D_map_view() { Standin_3D_view_draws++; }
