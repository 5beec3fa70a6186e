// The current map's record, its entry and its exit.
#include "src/map/map.h"

MapInfoRecord MapInfo{};
uint16_t Movement_module_flag = 0;

#include "src/map/icon_data.h"

uint32_t Map2D_icon_data_handle = 0;
uint32_t Map2D_icon_graphics_handle = 0;
uint32_t Map2D_block_list_handle = 0;
uint16_t big_figures = 0;
uint16_t Map2D_light_level = 0;
