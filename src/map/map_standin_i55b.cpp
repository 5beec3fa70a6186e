// STAND-IN of map services; see map_standin_i55b.h.
#include "src/map/map_standin_i55b.h"

#include "platform/gamemem.h"
#include "src/map/map_standin_i51b.h"

StandinI55bMap Standin_i55b_map{};

void Load_NPC_graphics(uint16_t slot) {
    Standin_i55b_map.graphics_loads++;
    Standin_i55b_map.last_graphics_slot = slot;
}

void Pass_hours(uint16_t hours) {
    Standin_i55b_map.pass_hours_calls++;
    Standin_i55b_map.last_hours = hours;
    Standin_i55b_map.resting_at_pass = Resting_flag;
}

void Show_automap(uint16_t mode) {
    Standin_i55b_map.automaps++;
    Standin_i55b_map.last_automap = mode;
}
