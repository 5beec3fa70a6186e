// STAND-IN of map services; see map_standin_i55b.h.
#include "src/map/map_standin_i55b.h"

#include "platform/gamemem.h"
#include "src/map/map_standin_i51b.h"

StandinI55bMap Standin_i55b_map{};

void Show_automap(uint16_t mode) {
    Standin_i55b_map.automaps++;
    Standin_i55b_map.last_automap = mode;
}
