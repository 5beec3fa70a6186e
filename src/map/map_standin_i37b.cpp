// STAND-IN of the saved map state; see map_standin_i37b.h.
#include "map_standin_i37b.h"

#include <cstring>

#include "platform/gamemem.h"
#include "zk/mem.h"

uint32_t Standin_automap_saves = 0;
Camera3DWords Camera_3D{};

void Save_automap() {
    Standin_automap_saves++;
}
