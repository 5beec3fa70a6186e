// STAND-IN of the 3D map's floor textures; see map3d_floors.h.
#include "src/standins/map3d_floors.h"

uint32_t Floor_textures = 0;
uint16_t Floor_texture_count = 0;
