// STAND-IN of the 3D map's floor textures; see map3d_standin_i57.h.
#include "src/map/map3d_standin_i57.h"

uint32_t Floor_textures = 0;
uint16_t Floor_texture_count = 0;
