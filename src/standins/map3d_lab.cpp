// STAND-IN of the 3D map's state and services that the map code calls, until
// the 3D map lands: the lab data values are filled by tests; the services
// only note their calls (the shade-table cycling reports a 2D map as the 3D
// map does), and the display draws the special-item windows every frame.
#include "src/map/lab_data.h"

#include "src/game_errors.h"
#include "src/standins/map3d_lab.h"
#include "src/map/map.h"
#include "src/standins/map3d.h"
#include "src/map/map_gadgets.h"
#include "src/debug.h"
#include "src/game_state.h"

uint32_t Lab_data_handle = 0;
uint16_t Lab_object_group_count = 0;
uint16_t Lab_floor_count = 0;
uint16_t Lab_object_count = 0;
uint16_t Lab_wall_count = 0;
uint32_t Lab_wall_offsets = 0;
uint16_t square_size_3d = 0;
Camera3D camera_3d{};
uint16_t shading_valid = 0;
Standin3DCalls Standin_3d_calls{};

void Update_3D_shade_tables(uint16_t first, uint16_t count) {
    Standin_3d_calls.shade_cycles++;
    Standin_3d_calls.last_cycle_first = first;
    Standin_3d_calls.last_cycle_count = count;
    if (!MapInfo.is_3d) Push_game_error(15, 2095, "src\\map\\3d_prep");
}

void Update_3D_shade_after_light(uint16_t value12, uint16_t value14, uint16_t value16) {
    Standin_3d_calls.shade_rebuilds++;
    Standin_3d_calls.last_values[0] = value12;
    Standin_3d_calls.last_values[1] = value14;
    Standin_3d_calls.last_values[2] = value16;
}

void Set_3D_camera_position() {
    Standin_3d_calls.camera_placements++;
    int32_t x, z;
    Convert_square_to_3D(int16_t(GameState.x), int16_t(GameState.y), &x, &z);
    Set_camera_3D_position(x, z);
    // View directions N, E, S, W; the angle grows counter-clockwise.
    static const uint16_t kAngles[4] = {0, 12288, 8192, 4096};
    camera_3d.angle = uint32_t(kAngles[GameState.view_direction & 3]) << 16;
}

void Update_3D_map_display() {
    Standin_3d_calls.display_updates++;
    Draw_special_items_3D(DebugSwitch ? 0xFFFF : GameState.special_items);
}
